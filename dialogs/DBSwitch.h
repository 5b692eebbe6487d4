#pragma once
// The database switch of the settings window, without its controls: the list of database
// files of a folder, and putting another database (or one of the folder's local backups) in
// place of the current one. The data module is closed around the file moves and opened again
// on the result; nothing here ever creates an empty database.
// Main thread only.
#include "data/MainDataSeams.h"
#include "schema/DatabaseSwap.h"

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
    // Puts NewFile in place of DatabaseFile and keeps the old one as BackupFile, so that a crash
    // at any instant leaves the folder with its old or its new database (default: the service
    // program's swap); tests put failures here.
    std::function<TSwapResult(const QString &NewFile, const QString &DatabaseFile, const QString &BackupFile)> SwapFiles;
    // The time that names a new backup; empty means now.
    std::function<QDateTime()> Now;

    // Uses the file FileName ("Horalog.sdb" or a backup) of Folder. A backup is first put in
    // place of the folder's database, which keeps a new backup name; the folder never lacks its
    // database in between, and a failed swap changes no file. The settings file records the
    // folder on success.
    TResult Apply(const QString &Folder, const QString &FileName);

private:
    bool Reconnect(const QString &DBFile);
    void Message(const QString &text);

    TDataMain &fDataModule;
};
