#pragma once
// The identity of this installation: a text made of the main board's data, the root file
// system's id and the system user, its MD5 digest as the system identifier, and the computer
// name. The identifier does not change when the computer is renamed.
//
// The database folder is per system user here, so two users of one computer run two
// installations; with the machine's data alone each would take the other's sync documents for
// its own and skip them. The user's numeric id therefore belongs to the identity.
#include <QString>

class TInstance {
public:
    // Board vendor, name, version (as "Model") and serial, appended without separators, then a
    // blank, then "/:" and the root file system id as 8 upper-case hex digits, then " UID " and
    // the effective user's numeric id. Never throws: a failure puts its text into the identity
    // instead, so it repeats the same way.
    static QString GetCurrentSystemInfo();
    // The computer name, empty when it does not fit 15 characters or cannot be read.
    static QString GetCurrentSystemName();
    // 32 lower-case hex digits of MD5 over the UTF-8 bytes of GetCurrentSystemInfo().
    static QString GetCurrentSystemID();

    // The same identity text read from another board folder and file system, for a given user
    // (tests use it).
    static QString SystemInfoFrom(const QString &boardFolder, const QString &rootPath, quint32 userId);
    static QString SystemIDOf(const QString &systemInfo);
};
