#pragma once
// Putting a new database file in place of the current one, so that a crash or a kill at any
// instant leaves the database name holding either the complete old or the complete new
// database, never half a file and never nothing:
//   1. the new file and the old one are brought to rest (SettleDatabaseFile);
//   2. the old file gets its backup name as a second name (a hard link; a copy where the file
//      system has none), and the folder is flushed;
//   3. the new file, flushed, is renamed over the database name in one step, and the folder is
//      flushed again.
// The new file is built beforehand under a work name in the same folder and must be complete
// (committed and closed). Used by every run of the service program that replaces a database.
// Main thread only; the caller holds the folder's service lock.
#include <QString>
#include <QStringList>

#include <functional>

// The files SQLite keeps beside a database file: its rollback journal, write-ahead log and the
// log's index ("-journal", "-wal", "-shm").
QStringList DatabaseSideFiles(const QString &FileName);

// Brings a database file to rest before it is moved, copied or replaced. A rollback journal
// left by a crashed writer belongs to this file: SQLite rolls it back now (the file is opened
// and a write transaction begun and given up), and a journal that SQLite leaves is stale and
// is removed, so that no journal can later be applied to another file of the same name.
// Nothing is opened when no journal lies beside the file. Removed receives the files removed.
// False with the reason when the file cannot be brought to rest (another program writes it,
// or it cannot be written).
bool SettleDatabaseFile(const QString &FileName, QString *Error, QStringList *Removed = nullptr);

// Removes a database file that is given up, together with the files SQLite kept beside it, so
// that no journal waits for the next file of that name. Removed lists what was removed.
bool RemoveDatabaseFile(const QString &FileName, QString *Error, QStringList *Removed = nullptr);

struct TSwapResult {
    bool Ok = false;
    QString From, To;    // the move that failed; empty when the failure was no move
    QString Error;       // the reason (the system's or SQLite's text)
    QStringList Removed; // stale journals removed on the way
};

class TDatabaseSwap {
public:
    // Called before each of the two moves with its names: the old database to its backup
    // name, then the new file to the database name.
    std::function<void(const QString &From, const QString &To)> Moving;
    // The step boundaries, in this order: "new settled", "old settled", "backup made",
    // "replaced" (the last two after the folder was flushed). Tests stop a run there.
    std::function<void(const char *Point)> Reached;
    // False: the backup is a copy even where hard links exist.
    bool HardLinks = true;

    // Puts NewFile in place of DatabaseFile and keeps the old database as BackupFile, a name
    // that must not exist yet. Without a DatabaseFile, NewFile simply takes its name (and a
    // journal left under that name is removed). When the backup cannot be made, nothing has
    // changed; when the new file cannot take the name, the backup just made is removed again.
    TSwapResult Run(const QString &NewFile, const QString &DatabaseFile, const QString &BackupFile);

private:
    void reach(const char *point) const
    {
        if (Reached)
            Reached(point);
    }
};
