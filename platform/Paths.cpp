/*
 * Builds the program's paths from Qt's standard locations; it only computes names and creates no
 * folders.
 */
#include "platform/Paths.h"

#include <QDir>
#include <QStandardPaths>

namespace HLPaths {

QString ConfigFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
}

QString IniFileName()
{
    return QDir(ConfigFolder()).filePath(QStringLiteral("Horalog.ini"));
}

QString CommonDataFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
}

QString DefaultDatabaseFolder()
{
    // cleanPath tidies doubled separators and leaves none at the end.
    return QDir::cleanPath(CommonDataFolder() + QStringLiteral("/Brandvik Ostwerk/Horalog"));
}

} // namespace HLPaths
