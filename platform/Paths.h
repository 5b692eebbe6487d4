#pragma once
// Where the program keeps its files on Linux.
#include <QString>

namespace HLPaths {
// The per-user settings folder (stands in for the roaming application data).
QString ConfigFolder();
// Full path of "Horalog.ini" in the settings folder.
QString IniFileName();
// The machine-wide data folder (stands in for the common application data).
QString CommonDataFolder();
// The default database folder: the data folder, "Brandvik Ostwerk", "Horalog"; no trailing separator.
QString DefaultDatabaseFolder();
}
