#include "schema/DatabaseSwap.h"

#include "platform/FileOps.h"

#include <QAtomicInt>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUrl>

namespace {

bool present(const QString &path) { return QFileInfo::exists(path) || QFileInfo(path).isSymLink(); }

bool removeFile(const QString &path, QString *Error, QStringList *Removed)
{
    QFile f(path);
    if (!f.remove()) {
        if (Error)
            *Error = f.errorString();
        return false;
    }
    if (Removed)
        *Removed << path;
    return true;
}

// Opens the file for writing without ever creating it, begins a write transaction and gives
// it up again. Taking the write lock makes SQLite roll back a hot journal first, and fails
// while another connection writes the file.
bool rollBackThroughSqlite(const QString &FileName, QString *Error)
{
    static QAtomicInt counter;
    const QString name = QStringLiteral("HLSettle%1").arg(counter.fetchAndAddRelaxed(1));
    QString error;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(QUrl::fromLocalFile(QFileInfo(FileName).absoluteFilePath()).toString(QUrl::FullyEncoded) +
                           QStringLiteral("?mode=rw"));
        // A writer that is only finishing its commit gets a moment; one that keeps writing
        // makes the swap fail.
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_URI;QSQLITE_BUSY_TIMEOUT=2000"));
        if (!db.open()) {
            error = db.lastError().text();
        } else {
            QSqlQuery q(db);
            if (!q.exec(QStringLiteral("BEGIN IMMEDIATE")))
                error = q.lastError().text();
            else if (!q.exec(QStringLiteral("ROLLBACK")))
                error = q.lastError().text();
            q.finish();
            q = QSqlQuery();
            db.close();
        }
    }
    QSqlDatabase::removeDatabase(name);
    if (!error.isEmpty() && Error)
        *Error = error;
    return error.isEmpty();
}

} // namespace

QStringList DatabaseSideFiles(const QString &FileName)
{
    return {FileName + QStringLiteral("-journal"), FileName + QStringLiteral("-wal"), FileName + QStringLiteral("-shm")};
}

bool SettleDatabaseFile(const QString &FileName, QString *Error, QStringList *Removed)
{
    const QString journal = FileName + QStringLiteral("-journal");
    const QString wal = FileName + QStringLiteral("-wal");
    if (!present(journal) && !present(wal))
        return true;
    if (!rollBackThroughSqlite(FileName, Error))
        return false;
    // SQLite rolled back what was hot; a journal it left was no longer needed by anybody (it
    // held the write lock a moment ago), but it would be taken for this name's journal later.
    if (present(journal) && !removeFile(journal, Error, Removed))
        return false;
    // The last connection's close writes the log into the file and removes it; one that stays
    // belongs to a connection still open elsewhere.
    if (QFileInfo(wal).size() > 0) {
        if (Error)
            *Error = QStringLiteral("%1 is in use").arg(wal);
        return false;
    }
    return true;
}

bool RemoveDatabaseFile(const QString &FileName, QString *Error, QStringList *Removed)
{
    if (present(FileName) && !removeFile(FileName, Error, Removed))
        return false;
    for (const QString &side : DatabaseSideFiles(FileName))
        if (present(side) && !removeFile(side, Error, Removed))
            return false;
    return true;
}

TSwapResult TDatabaseSwap::Run(const QString &NewFile, const QString &DatabaseFile, const QString &BackupFile)
{
    TSwapResult r;
    const QString folder = QFileInfo(DatabaseFile).absolutePath();
    if (!SettleDatabaseFile(NewFile, &r.Error, &r.Removed))
        return r;
    reach("new settled");

    bool backupMade = false;
    if (present(DatabaseFile)) {
        if (!SettleDatabaseFile(DatabaseFile, &r.Error, &r.Removed))
            return r;
        reach("old settled");
        if (Moving)
            Moving(DatabaseFile, BackupFile);
        bool unsupported = !HardLinks;
        bool linked = HardLinks && HLFiles::HardLink(DatabaseFile, BackupFile, &r.Error, &unsupported);
        if (!linked && unsupported)
            linked = HLFiles::CopyNoReplace(DatabaseFile, BackupFile, &r.Error);
        if (!linked) {
            r.From = DatabaseFile;
            r.To = BackupFile;
            return r;
        }
        backupMade = true;
        // The backup's name reaches the disk before the database name is given to another file.
        if (!HLFiles::SyncFolder(folder, &r.Error))
            return r;
        reach("backup made");
    } else {
        // A journal under a name that holds no file belongs to a file that was moved away; it
        // must not be rolled back into the new one.
        for (const QString &side : DatabaseSideFiles(DatabaseFile))
            if (present(side) && !removeFile(side, &r.Error, &r.Removed))
                return r;
    }

    if (!HLFiles::SyncFile(NewFile, &r.Error))
        return r;
    if (Moving)
        Moving(NewFile, DatabaseFile);
    if (!HLFiles::MoveReplace(NewFile, DatabaseFile, &r.Error)) {
        r.From = NewFile;
        r.To = DatabaseFile;
        if (backupMade)
            QFile::remove(BackupFile); // the old database still has its own name
        return r;
    }
    if (!HLFiles::SyncFolder(folder, &r.Error))
        return r;
    reach("replaced");
    r.Ok = true;
    return r;
}
