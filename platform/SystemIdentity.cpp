/*
 * Joins four board entries, a file system id and a user id into one text and digests it into a hex
 * identifier. GetCurrentSystemInfo supplies the real paths and the effective user to
 * SystemInfoFrom, and SystemIDOf hashes the result. Nothing is cached, so a call reads the sources
 * afresh. The digest covers the whole text, so a change in order, blanks or failure wording gives
 * another identifier.
 */
#include "platform/SystemIdentity.h"

#include "platform/SystemInfo.h"

#include <openssl/evp.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <sys/statfs.h>
#include <unistd.h>

namespace {

QString errnoText(int err) { return QString::fromLocal8Bit(std::strerror(err)); }

// One board property. A missing entry is an empty property (as a board without that value);
// an entry that exists but cannot be read is a failure.
QString readBoardValue(const QString &fileName)
{
    const QByteArray path = fileName.toLocal8Bit();
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        // errno is copied at once, because a later library call may overwrite it.
        const int err = errno;
        if (err == ENOENT)
            return QString();
        throw std::runtime_error(errnoText(err).toStdString());
    }
    QByteArray data;
    char buf[256];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            const int err = errno;
            if (err == EINTR)
                continue;
            ::close(fd);
            throw std::runtime_error(errnoText(err).toStdString());
        }
        if (n == 0)
            break;
        data.append(buf, static_cast<int>(n));
        // Bounds the read: the last chunk adds at most 256 bytes to 4096, so no more than 4352
        // bytes are kept.
        if (data.size() > 4096)
            break;
    }
    ::close(fd);
    return QString::fromUtf8(data).trimmed();
}

} // namespace

QString TInstance::SystemInfoFrom(const QString &boardFolder, const QString &rootPath, quint32 userId)
{
    QString info;
    try {
        // When an entry fails, the values already appended stay in front of the failure text, and
        // the closing blank is left out.
        for (const char *entry : {"board_vendor", "board_name", "board_version", "board_serial"})
            info += readBoardValue(boardFolder + QLatin1Char('/') + QLatin1String(entry));
        info += QLatin1Char(' ');
    } catch (const std::exception &e) {
        info += QStringLiteral("Get MotherbordInfo failed: ") + QString::fromUtf8(e.what());
    }
    struct statfs fs {};
    if (::statfs(rootPath.toLocal8Bit().constData(), &fs) == 0) {
        int parts[2];
        // The id is copied as raw bytes into two ints; the build stops on a platform where the
        // sizes differ.
        static_assert(sizeof parts == sizeof fs.f_fsid, "fsid layout");
        std::memcpy(parts, &fs.f_fsid, sizeof parts);
        // The volume serial of the original is 32 bits; both halves of the file system id
        // are folded into that width.
        const quint32 serial = static_cast<quint32>(parts[0]) ^ static_cast<quint32>(parts[1]);
        // Halves 12345678 and 0000FFFF fold to 1234A987, giving "/:1234A987"; smaller values are
        // padded with zeros.
        info += QStringLiteral("/:") + QStringLiteral("%1").arg(serial, 8, 16, QLatin1Char('0')).toUpper();
    } else {
        info += QStringLiteral("Get MainHDSerialNo failed: ") + errnoText(errno);
    }
    info += QStringLiteral(" UID ") + QString::number(userId);
    return info;
}

QString TInstance::SystemIDOf(const QString &systemInfo)
{
    const QByteArray data = systemInfo.toUtf8();
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    // A failed digest gives an empty identifier, so callers must expect one.
    if (EVP_Digest(data.constData(), static_cast<size_t>(data.size()), md, &len, EVP_md5(), nullptr) != 1)
        return QString();
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(md), static_cast<int>(len)).toHex());
}

QString TInstance::GetCurrentSystemInfo()
{
    return SystemInfoFrom(QStringLiteral("/sys/class/dmi/id"), QStringLiteral("/"), static_cast<quint32>(::geteuid()));
}

QString TInstance::GetCurrentSystemName() { return HLSystem::ComputerName16(); }

QString TInstance::GetCurrentSystemID() { return SystemIDOf(GetCurrentSystemInfo()); }
