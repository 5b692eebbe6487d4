// Cloud backups of the database: packing the database file into the archive that goes to the
// cloud, and swapping a downloaded backup in for the current file.
#include "data/MainData.h"

void TDataMain::CreateAndUploadDBBackup(TOnDBCloudBackup OnDBCloudBackup)
{
    if (OnDBCloudBackup)
        OnDBCloudBackup(100, QStringLiteral("Datenbanksicherung fehlgeschlagen: %1").arg(ICloudSynch::NoCloudBackupText()), true);
}

void TDataMain::RestoreDBFromCloudBackup(const QString &DBBackupDocId, TOnDBCloudBackup OnDBCloudRestore)
{
    Q_UNUSED(DBBackupDocId)
    if (OnDBCloudRestore)
        OnDBCloudRestore(100, QStringLiteral("Datenbanksicherung zurückspeichern fehlgeschlagen: %1").arg(ICloudSynch::NoCloudBackupText()), true);
}
