#pragma once
// The identity of this installation: a text made of the main board's data and the root file
// system's id, its MD5 digest as the system identifier, and the computer name. The identifier
// does not change when the computer is renamed.
#include <QString>

class TInstance {
public:
    // Board vendor, name, version (as "Model") and serial, appended without separators, then a
    // blank, then "/:" and the root file system id as 8 upper-case hex digits. Never throws:
    // a failure puts its text into the identity instead, so it repeats the same way.
    static QString GetCurrentSystemInfo();
    // The computer name, empty when it does not fit 15 characters or cannot be read.
    static QString GetCurrentSystemName();
    // 32 lower-case hex digits of MD5 over the UTF-8 bytes of GetCurrentSystemInfo().
    static QString GetCurrentSystemID();

    // The same identity text read from another board folder and file system (tests use it).
    static QString SystemInfoFrom(const QString &boardFolder, const QString &rootPath);
    static QString SystemIDOf(const QString &systemInfo);
};
