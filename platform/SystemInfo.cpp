/*
 * Reads the host name, the login name and the platform from Qt and the system's user database,
 * afresh at each call.
 */
#include "platform/SystemInfo.h"

#include <QSysInfo>

#include <cerrno>
#include <pwd.h>
#include <system_error>
#include <unistd.h>

namespace HLSystem {

QString ComputerName16()
{
    const QString name = QSysInfo::machineHostName();
    // 15 characters pass and 16 do not: the buffer's last place belongs to the terminator.
    if (name.isEmpty() || name.size() > 15)
        return QString();
    return name;
}

QString UserName()
{
    // getpwuid may leave errno untouched when no entry exists; clearing it first lets that case be
    // reported as ENOENT.
    errno = 0;
    const passwd *pw = getpwuid(geteuid());
    if (!pw || !pw->pw_name)
        throw std::system_error(errno ? errno : ENOENT, std::generic_category(), "getpwuid");
    return QString::fromLocal8Bit(pw->pw_name);
}

QString PlatformText()
{
    QString arch;
    const QString cpu = QSysInfo::buildCpuArchitecture();
    if (cpu == QLatin1String("x86_64"))
        arch = QStringLiteral("-64");
    else if (cpu == QLatin1String("i386"))
        arch = QStringLiteral("-32");
    else if (cpu == QLatin1String("arm64"))
        arch = QStringLiteral("-ARM64");
    else if (cpu == QLatin1String("arm"))
        arch = QStringLiteral("-ARM32");
    else
        arch = QSysInfo::WordSize == 64 ? QStringLiteral("-64") : QStringLiteral("-32");
    return QStringLiteral("Linux") + arch;
}

} // namespace HLSystem
