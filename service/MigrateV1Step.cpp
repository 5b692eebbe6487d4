// The step of "MigrateHoralogV1": a new database filled from the data of Horalog 1.12.
#include "service/ServiceSteps.h"

#include "base/FormatText.h"
#include "platform/FileOps.h"
#include "service/DatMigration.h"
#include "service/ServiceStrings.h"

#include <QAtomicInt>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>

namespace {

// The files that make a data folder of version 1.12, in the order they are checked.
const char *const V1Files[] = {"Vers.DB",    "Groups.DB",  "UserTab.DB",  "JourTab.DB",  "PersTab.DB",
                               "CostTab.DB", "ExpTab.DB",  "WorkTab.DB",  "PTimeTab.DB", "STimeTab.DB"};

} // namespace

void TServiceSteps::stepMigrateV1()
{
    WriteLog(ServiceText::CheckingV1);
    WriteLog(fDBV1Path);
    const auto missing = [this](const QString &what) {
        WriteLog(FormatText(ServiceText::V1Missing, {what}));
        setProgressError();
        stop();
    };
    if (!QFileInfo(fDBV1Path).isDir())
        return missing(fDBV1Path);
    // Data taken over from Windows may spell its file names in any case.
    for (const char *name : V1Files)
        if (HLFiles::FindFileIgnoringCase(fDBV1Path, QString::fromLatin1(name)).isEmpty())
            return missing(fDBV1Path + QString::fromLatin1(name));
    WriteLog(ServiceText::V1Checked);

    // The database folder and the previous database, as a new install treats them.
    if (!checkFolder(true))
        return;
    if (!QFileInfo::exists(fFiles.DBPath)) {
        WriteLog(ServiceText::CreatingFolder + fFiles.DBPath);
        if (!QDir().mkpath(fFiles.DBPath)) {
            WriteLog(FormatText(ServiceText::CreateFolderFailed, {fFiles.DBPath}));
            setProgressError();
            stop();
            return;
        }
    }
    if (!acquireLock())
        return;
    QString previous;
    if (QFileInfo::exists(fFiles.DatabaseFileName)) {
        fFiles.BackupDBFileName = freeBackupName();
        WriteLog(ServiceText::Renaming + fFiles.DatabaseFileName + QStringLiteral(" -> ") + fFiles.BackupDBFileName);
        if (!RenameDBFile(fFiles.DatabaseFileName, fFiles.BackupDBFileName)) {
            SaveLog();
            stop();
            return;
        }
        previous = fFiles.BackupDBFileName;
    }

    const auto log = [this](const QString &s) { WriteLog(s); };
    static QAtomicInt counter;
    const QString connection = QStringLiteral("HLServiceV1_%1").arg(counter.fetchAndAddRelaxed(1));
    QString failure;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
        db.setDatabaseName(fFiles.DatabaseFileName);
        if (!db.open()) {
            failure = db.lastError().text();
        } else {
            WriteLog(ServiceText::CreatingDatabase + fFiles.DatabaseFileName);
            fView.SetBusy(true);
            CreateTables(db, this, log);
            try {
                TDatMigration migration;
                migration.MigrateFrom(fDBV1Path, db, log, this);
                InitControl(db, log);
            } catch (const std::exception &e) {
                failure = QString::fromUtf8(e.what());
            }
            fView.SetBusy(false);
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(connection);

    if (!failure.isEmpty()) {
        // Nothing half-filled stays behind: the new file goes, the previous database comes back.
        setProgressError();
        if (QFileInfo::exists(fFiles.DatabaseFileName))
            DeleteDBFile(fFiles.DatabaseFileName);
        if (!previous.isEmpty()) {
            WriteLog(ServiceText::Renaming + previous + QStringLiteral(" -> ") + fFiles.DatabaseFileName);
            RenameDBFile(previous, fFiles.DatabaseFileName);
        }
        WriteLog(ServiceText::V1Restored);
        SaveLog();
        stop();
        fView.ShowMessage(failure);
        return;
    }

    UpdateIniAfterInstall(fFiles.DatabaseFileName);
    WriteLog(ServiceText::V1Migrated);
    SaveLog();
    enableTimer(FinalTickMs);
    fFini = true;
}
