#pragma once
// The database switch of the settings window, without its controls: the list of database
// files of a folder, and putting another database (or one of the folder's local backups) in
// place of the current one. The data module is closed around the file moves and opened again
// on the result; nothing here ever creates an empty database.
// Main thread only.
#include "data/MainDataSeams.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <functional>

class TDataMain;

// One entry of a folder's file list.
struct TDBFileEntry {
    QString FileName; // the file's name in the folder
    QString Text;     // as the list shows it
};

// "Horalog.sdb" when it exists, then every local backup of the folder in descending order of
// name (for the names the programs make: newest first), each shown with its time.
QList<TDBFileEntry> ListDatabaseFiles(const QString &Folder);
// A backup time as the list shows it: "DD/MMM/YY HH:MM:SS" with the locale's date and time
// separators and short month names.
QString BackupTimeText(const QDateTime &Time);

class TDBSwitch {
public:
    enum TResult {
        srSwitched,        // the data module now works on the chosen database; the dialog closes
        srRefused,         // nothing changed; the data module is back on its database
        srInvalidBackup    // the chosen backup is no usable database; nothing changed
    };

    explicit TDBSwitch(TDataMain &DataModule);

    TMessageHook ShowMessage;
    // Moves a file without replacing another; tests put failures here.
    std::function<bool(const QString &From, const QString &To, QString *Error)> MoveFile;
    // The time that names a new backup; empty means now.
    std::function<QDateTime()> Now;

    // Uses the file FileName ("Horalog.sdb" or a backup) of Folder. A backup is first put in
    // place of the folder's database (which becomes a new backup) by two moves; when the second
    // move fails, the first is undone. The settings file records the folder on success.
    TResult Apply(const QString &Folder, const QString &FileName);

private:
    bool Reconnect(const QString &DBFile);
    void Message(const QString &text);

    TDataMain &fDataModule;
};
