// The step of "MigrateHoralogV1": a new database filled from the data of Horalog 1.12.
#include "service/ServiceSteps.h"

#include "base/FormatText.h"
#include "base/SqlUtil.h"
#include "platform/FileOps.h"
#include "service/DatMigration.h"
#include "service/ServiceStrings.h"

#include <QAtomicInt>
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

    // The database folder, its lock, and the work name free, as a new install has them; the
    // previous database stays where it is until the new one is complete.
    if (!prepareNewDatabase())
        return;
    const QString &temp = fFiles.TempDBFileName;
    const auto log = [this](const QString &s) { WriteLog(s); };
    static QAtomicInt counter;
    const QString connection = QStringLiteral("HLServiceV1_%1").arg(counter.fetchAndAddRelaxed(1));
    QString failure;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
        db.setDatabaseName(temp);
        if (!db.open()) {
            failure = db.lastError().text();
        } else {
            WriteLog(ServiceText::CreatingDatabase + fFiles.DatabaseFileName);
            fView.SetBusy(true);
            try {
                if (!CreateTables(db, this, log))
                    throw EDatabaseError(ServiceText::TablesFailed.toStdString());
                boundary("tables created");
                TDatMigration migration;
                migration.MigrateFrom(fDBV1Path, db, log, this);
                InitControl(db, log);
                boundary("rows written");
            } catch (const std::exception &e) {
                failure = QString::fromUtf8(e.what());
            }
            fView.SetBusy(false);
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(connection);

    if (!failure.isEmpty()) {
        // Nothing half-filled stays behind, and the previous database was never touched.
        setProgressError();
        removeWorkFile(temp);
        WriteLog(ServiceText::V1Restored);
        SaveLog();
        stop();
        fView.ShowMessage(failure);
        return;
    }
    if (!putNewDatabaseInPlace())
        return;
    WriteLog(ServiceText::V1Migrated);
    SaveLog();
    enableTimer(FinalTickMs);
    fFini = true;
}
