// Cloud backups of the database: packing the database file into the archive that goes to the
// cloud, and putting a downloaded backup in place of the current file. The requests go through
// the synchronisation (ICloudSynch); everything here runs on the main thread, and the steps
// between closing and reopening the connection run without the event loop, so no other
// database work can come in between.
#include "data/MainData.h"

#include "base/FormatText.h"
#include "base/WinCrypto.h"
#include "base/ZipArchive.h"
#include "base/ZipCryptor.h"
#include "cloud/client/FirestoreInterfaces.h"
#include "cloud/client/Storage.h"
#include "data/CoreStrings.h"
#include "schema/DatabaseFile.h"
#include "schema/DatabaseSwap.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QUrl>

namespace {

const QString ClearEntry = QStringLiteral("Horalog.sdb");
const QString EncryptedEntry = QStringLiteral("Horalog.edb");

QString what(const std::exception &e)
{
    if (const auto *zip = dynamic_cast<const EZipError *>(&e))
        return zip->Message();
    if (const auto *crypto = dynamic_cast<const ECryptoError *>(&e))
        return crypto->Message();
    return QString::fromUtf8(e.what());
}

// A connection of its own that only reads the file: a file that is refused is left exactly as
// it came out of the archive, and the program's connection is not touched.
class TReadOnlyCheck {
public:
    explicit TReadOnlyCheck(const QString &FileName)
    {
        static int counter = 0;
        fName = QStringLiteral("HLRestoreCheck%1").arg(++counter);
        fDb = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), fName);
        fDb.setDatabaseName(QUrl::fromLocalFile(QFileInfo(FileName).absoluteFilePath()).toString(QUrl::FullyEncoded) +
                            QStringLiteral("?mode=ro"));
        fDb.setConnectOptions(QStringLiteral("QSQLITE_OPEN_URI;QSQLITE_OPEN_READONLY"));
    }
    ~TReadOnlyCheck()
    {
        fDb.close();
        fDb = QSqlDatabase();
        QSqlDatabase::removeDatabase(fName);
    }
    QSqlDatabase &Db() { return fDb; }

private:
    QString fName;
    QSqlDatabase fDb;
};

} // namespace

// ---- Checking a restored file

QString TDataMain::CheckRestoredDatabase(const QString &FileName)
{
    if (!QFileInfo(FileName).isFile())
        return FormatText(CoreText::RestoreFileNotFound, {FileName});
    TReadOnlyCheck conn(FileName);
    if (!conn.Db().open())
        return FormatText(CoreText::RestoreDamaged, {conn.Db().lastError().text()});
    const TDBCheck check = CheckDatabaseContent(conn.Db());
    switch (check.Result) {
    case dcOk:
        break;
    case dcNotADatabase:
        return CoreText::RestoreNotADatabase;
    case dcNoVersion:
        return CoreText::RestoreNoVersion;
    case dcUnknownVersion:
        return FormatText(CoreText::RestoreUnknownVersion, {check.Version});
    default:
        return FormatText(CoreText::RestoreDamaged, {check.ErrorText});
    }
    // A backup comes from this generation of the program; an older schema would need the
    // service program's migration, which a restore does not run.
    if (check.DBVers < 2000)
        return FormatText(CoreText::RestoreUnknownVersion, {check.Version});
    // The whole file, not only its structure: a backup is checked once, before it replaces
    // the only copy of the data the user works with.
    QSqlQuery integrity(conn.Db());
    if (!integrity.exec(QStringLiteral("PRAGMA integrity_check")))
        return FormatText(CoreText::RestoreDamaged, {integrity.lastError().text()});
    QStringList findings;
    while (integrity.next())
        findings << integrity.value(0).toString();
    integrity.finish();
    if (findings != QStringList{QStringLiteral("ok")})
        return FormatText(CoreText::RestoreDamaged, {findings.value(0)});
    try {
        const QStringList missing = MissingTables(conn.Db());
        if (!missing.isEmpty())
            return FormatText(CoreText::RestoreMissingTables, {missing.join(QStringLiteral(", "))});
    } catch (const std::exception &e) {
        return FormatText(CoreText::RestoreDamaged, {what(e)});
    }
    QSqlQuery dbid(conn.Db());
    if (!dbid.prepare(QStringLiteral("SELECT CtrlVal FROM Control WHERE CtrlName = :name")))
        return FormatText(CoreText::RestoreDamaged, {dbid.lastError().text()});
    dbid.bindValue(QStringLiteral(":name"), QStringLiteral("DBID"));
    if (!dbid.exec())
        return FormatText(CoreText::RestoreDamaged, {dbid.lastError().text()});
    if (!dbid.next() || dbid.value(0).toString().trimmed().isEmpty())
        return CoreText::RestoreNoDBID;
    return QString();
}

// ---- The archive

void TDataMain::WriteDBBackupArchive(const QString &DBFile, QIODevice &Out, const std::function<void()> &Encrypted)
{
    TZipWriter zip(Out);
    zip.SetEncryption(std::make_shared<TPKWAREZipCryptor>(), ArchivePassword());
    if (TSymmetricCrypto::IsCryptoUsed()) {
        std::unique_ptr<QIODevice> encrypted = TSymmetricCrypto::GetSingleton().EncryptFromFile(DBFile);
        if (!encrypted)
            throw EZipError(FormatText(CoreText::RestoreFileNotFound, {DBFile}));
        if (Encrypted)
            Encrypted();
        zip.AddStream(*encrypted, EncryptedEntry);
    } else {
        zip.AddFile(DBFile, ClearEntry);
    }
    zip.Close();
}

QString TDataMain::ExtractDBBackupArchive(const QString &Archive, const QString &Folder, bool &Encrypted)
{
    TZipReader zip(Archive);
    zip.SetEncryption(std::make_shared<TPKWAREZipCryptor>(), ArchivePassword());
    // The encrypted form first: an archive with both entries was made with a key.
    Encrypted = zip.IndexOf(EncryptedEntry) >= 0;
    if (!Encrypted && zip.IndexOf(ClearEntry) < 0)
        throw EZipError(CoreText::RestoreNoEntry);
    if (Encrypted && !TSymmetricCrypto::IsCryptoUsed())
        throw EZipError(CoreText::RestoreNoKey);
    return zip.Extract(Encrypted ? EncryptedEntry : ClearEntry, Folder);
}

QString TDataMain::BackupDBFile() const { return fConnectionFile.isEmpty() ? DBFileName : fConnectionFile; }

// ---- Progress

void TDataMain::BackupReport(int Percent, const QString &Text, bool IsError, bool Final)
{
    TOnDBCloudBackup receiver = fOnDBCloudBackup;
    if (Final) {
        // Free before the receiver runs: it may start the next operation.
        fOnDBCloudBackup = nullptr;
        fZipFileStream.reset();
    }
    if (receiver)
        receiver(Percent, Text, IsError);
}

// ---- Creating a backup

void TDataMain::CreateAndUploadDBBackup(TOnDBCloudBackup OnDBCloudBackup)
{
    if (fOnDBCloudBackup) {
        if (OnDBCloudBackup)
            OnDBCloudBackup(100, FormatText(CoreText::BackupFailed, {CoreText::BackupRunning}), true);
        return;
    }
    fOnDBCloudBackup = OnDBCloudBackup ? std::move(OnDBCloudBackup) : [](int, const QString &, bool) {};
    if (!CloudSynchThread) {
        AuditTrailNoThrow(taUser, iError, CoreText::BackupFailed, {ICloudSynch::NoCloudBackupText()});
        BackupReport(100, FormatText(CoreText::BackupFailed, {ICloudSynch::NoCloudBackupText()}), true, true);
        return;
    }
    qint64 counts[6] = {};
    try {
        counts[0] = CountJournal();
        counts[1] = CountExpenses();
        counts[2] = CountCost();
        counts[3] = CountCostGroup();
        counts[4] = CountPers();
        counts[5] = CountCat();
    } catch (const std::exception &e) {
        AuditTrailNoThrow(taUser, iFatal, CoreText::BackupFailed, {what(e)});
        BackupReport(100, FormatText(CoreText::BackupFailed, {what(e)}), true, true);
        return;
    }
    QPointer<TDataMain> self(this);
    CloudSynchThread->StoreNewDBBackupDoc(
        int(counts[0]), int(counts[1]), int(counts[2]), int(counts[3]), int(counts[4]), int(counts[5]),
        [self](const QString &, IFirestoreDocumentPtr Document) {
            if (self)
                self->OnDBBackupDocStored(Document ? Document->DocumentName(false) : QString());
        },
        [self](const QString &, const QString &ErrMsg) {
            if (self)
                self->OnBackupDocFailed(ErrMsg);
        });
}

void TDataMain::OnDBBackupDocStored(const QString &DocId)
{
    AuditTrailNoThrow(taUser, iInfo, CoreText::BackupDocStored + QStringLiteral(" (ID: ") + DocId + QLatin1Char(')'));
    BackupReport(10, CoreText::BackupDocStored, false, false);
    // Commands still waiting are written into the file with their ids, so that a restore of it
    // sends them under the ids they may have in the cloud by then.
    try {
        if (CloudSynchThread)
            CloudSynchThread->ReservePendingCommands();
    } catch (const std::exception &e) {
        AuditTrailNoThrow(taUser, iFatal, CoreText::BackupFailed, {what(e)});
        BackupReport(40, FormatText(CoreText::BackupFailed, {what(e)}), true, true);
        return;
    }
    const QString dbFileName = BackupDBFile();
    auto archive = std::make_shared<QBuffer>();
    archive->open(QIODevice::ReadWrite);
    // The file is read whole while nothing writes it.
    DisconnectDB();
    try {
        WriteDBBackupArchive(dbFileName, *archive, [this] { BackupReport(30, CoreText::BackupEncrypted, false, false); });
        BackupReport(40, CoreText::BackupCompressed, false, false);
    } catch (const std::exception &e) {
        // Reopened first, so that the failure reaches the audit trail.
        ConnectDB(false);
        AuditTrailNoThrow(taUser, iFatal, CoreText::BackupFailed, {what(e)});
        BackupReport(40, FormatText(CoreText::BackupFailed, {what(e)}), true, true);
        return;
    }
    ConnectDB(false);
    AuditTrailNoThrow(taUser, iInfo,
                      CoreText::BackupFileCreated + QStringLiteral(": ") + QString::number(archive->size()));
    BackupReport(50, CoreText::BackupFileCreated, false, false);
    fZipFileStream = archive;
    if (!CloudSynchThread) {
        OnBackupUploadFailed(ICloudSynch::NoCloudBackupText());
        return;
    }
    QPointer<TDataMain> self(this);
    CloudSynchThread->UploadDBBackupFile(
        DocId, archive,
        [self](IStorageObjectPtr Obj) {
            if (!self)
                return;
            qint64 size = 0;
            try {
                size = Obj ? Obj->Size() : 0;
            } catch (const std::exception &) {
                size = 0;
            }
            self->OnBackupUploaded(size);
        },
        [self](const TObjectName &, const QString &ErrMsg) {
            if (self)
                self->OnBackupUploadFailed(ErrMsg);
        });
}

void TDataMain::OnBackupUploaded(qint64 ObjectSize)
{
    fZipFileStream.reset();
    AuditTrailNoThrow(taUser, iInfo, CoreText::BackupFileCreated + QStringLiteral(": ") + QString::number(ObjectSize));
    BackupReport(100, CoreText::BackupUploaded, false, true);
}

void TDataMain::OnBackupUploadFailed(const QString &ErrMsg)
{
    fZipFileStream.reset();
    AuditTrailNoThrow(taUser, iError, CoreText::BackupFailed, {QStringLiteral("Storage: ") + ErrMsg});
    BackupReport(100, FormatText(CoreText::BackupFailed, {CoreText::BackupFileNotStored}), true, true);
}

void TDataMain::OnBackupDocFailed(const QString &ErrMsg)
{
    AuditTrailNoThrow(taUser, iError, CoreText::BackupFailed, {QStringLiteral("Firestore ") + ErrMsg});
    BackupReport(100, FormatText(CoreText::BackupFailed, {CoreText::BackupDocNotStored}), true, true);
}

// ---- Restoring a backup

void TDataMain::RestoreDBFromCloudBackup(const QString &DBBackupDocId, TOnDBCloudBackup OnDBCloudRestore)
{
    if (fOnDBCloudBackup) {
        if (OnDBCloudRestore)
            OnDBCloudRestore(100, FormatText(CoreText::RestoreFailed, {CoreText::BackupRunning}), true);
        return;
    }
    fOnDBCloudBackup = OnDBCloudRestore ? std::move(OnDBCloudRestore) : [](int, const QString &, bool) {};
    AuditTrailNoThrow(taUser, iInfo, CoreText::RestoreStarted, {DBBackupDocId});
    if (!CloudSynchThread) {
        RestoreFailedAt(100, ICloudSynch::NoCloudBackupText(), iError, true);
        return;
    }
    fRestoreDocId = DBBackupDocId;
    fRestoreDocPosition = QDateTime();
    QPointer<TDataMain> self(this);
    // The document's position is kept for a restored file that has none of its own.
    CloudSynchThread->RequestDBBackupSynchTime(DBBackupDocId, [self, DBBackupDocId](const QDateTime &Position) {
        if (!self || !self->fOnDBCloudBackup)
            return;
        self->fRestoreDocPosition = Position;
        if (!self->CloudSynchThread) {
            self->OnBackupDownloadFailed(ICloudSynch::NoCloudBackupText());
            return;
        }
        self->CloudSynchThread->DownloadDBBackupFile(
            DBBackupDocId,
            [self](IStorageObjectPtr Obj) {
                if (self)
                    self->OnBackupObjectFound(Obj);
            },
            [self](const TObjectName &, const QString &ErrMsg) {
                if (self)
                    self->OnBackupDownloadFailed(ErrMsg);
            });
    });
}

void TDataMain::RestoreFailedAt(int Percent, const QString &Reason, TAuditImportancy Importancy, bool Final)
{
    const QString text = FormatText(CoreText::RestoreFailed, {Reason});
    AuditTrailNoThrow(taUser, Importancy, text);
    BackupReport(Percent, text, true, Final);
}

bool TDataMain::RemoveRestoreFile(const QString &FileName)
{
    if (RestoreFileOps.Remove)
        return RestoreFileOps.Remove(FileName);
    return QFile::remove(FileName);
}

void TDataMain::OnBackupObjectFound(IStorageObjectPtr Obj)
{
    const QString download = BackupDBFile() + QStringLiteral(".HLCloud");
    auto file = std::make_shared<QFile>(download);
    if (!Obj || !file->open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        OnBackupDownloadFailed(Obj ? file->errorString() : FormatText(CoreText::RestoreFileNotFound, {download}));
        return;
    }
    fZipFileStream = file;
    QPointer<TDataMain> self(this);
    BackupReport(10, CoreText::RestoreLoading, false, false);
    Obj->DownloadToStream(
        file.get(),
        TOnDownload([self](IStorageObjectPtr) {
            if (self)
                self->OnDBFileRestoreDownload();
        }),
        TOnStorageError([self](const TObjectName &, const QString &ErrMsg) {
            if (self)
                self->OnBackupDownloadFailed(ErrMsg);
        }));
}

void TDataMain::OnBackupDownloadFailed(const QString &ErrMsg)
{
    if (fZipFileStream) {
        fZipFileStream->close();
        // A download cut short is no archive; it is not left lying beside the database.
        if (auto *file = dynamic_cast<QFile *>(fZipFileStream.get()))
            QFile::remove(file->fileName());
        fZipFileStream.reset();
    }
    AuditTrailNoThrow(taUser, iError, CoreText::RestoreFailed, {ErrMsg});
    BackupReport(100, FormatText(CoreText::RestoreFailed, {CoreText::BackupFileNotStored}), true, true);
}

void TDataMain::OnDBFileRestoreDownload()
{
    if (fZipFileStream)
        fZipFileStream->close();
    fZipFileStream.reset();
    const QString dbFileName = BackupDBFile();
    const QString download = dbFileName + QStringLiteral(".HLCloud");
    const QString restoredName = dbFileName + QStringLiteral(".Restored");
    if (!QFileInfo(download).isFile()) {
        RestoreFailedAt(100, FormatText(CoreText::RestoreFileNotFound, {download}), iError, true);
        return;
    }
    const QFileInfo dbFile(dbFileName);
    const QString folder = dbFile.absolutePath() + QLatin1Char('/');
    // The archive is unpacked into a folder of its own beside the database: nobody else can
    // put a file there, and the database comes out on the file system it is moved within.
    std::unique_ptr<QTemporaryDir> work;
    bool disconnected = false;
    QString restored;
    auto cleanUp = [&] {
        if (!restored.isEmpty() && restored == restoredName && QFileInfo(restored).isFile())
            QFile::remove(restored);
        work.reset();
    };
    try {
        BackupReport(50, CoreText::RestoreLoaded, false, false);
        work = std::make_unique<QTemporaryDir>(folder + QStringLiteral(".HLRestore-XXXXXX"));
        if (!work->isValid())
            throw EZipError(work->errorString());
        bool encrypted = false;
        const QString extracted = ExtractDBBackupArchive(download, work->path(), encrypted);
        if (!encrypted)
            restored = extracted;
        if (!RemoveRestoreFile(download))
            RestoreFailedAt(80, FormatText(CoreText::RestoreNotDeletable, {download}), iError, false);
        else
            BackupReport(80, CoreText::RestoreUnpacked, false, false);
        if (encrypted) {
            TSymmetricCrypto::GetSingleton().DecrytFile(extracted, restoredName);
            restored = restoredName;
            if (!RemoveRestoreFile(extracted)) {
                RestoreFailedAt(100, FormatText(CoreText::RestoreNotDeletable, {extracted}), iError, true);
                cleanUp();
                return;
            }
            BackupReport(90, CoreText::RestoreDecrypted, false, false);
        }
        // Only a file that is a sound database of this program replaces the current one.
        const QString refusal = CheckRestoredDatabase(restored);
        if (!refusal.isEmpty()) {
            RestoreFailedAt(100, refusal, iError, true);
            cleanUp();
            return;
        }

        DisconnectDB();
        disconnected = true;
        // The current file keeps its name until the restored one takes it in one step: its
        // backup name is a second name (or a copy) made before, so no failure leaves the folder
        // without a database, and a failed second step gives the backup name up again.
        const QString backupFile = FreeBackupFileName(folder, QDateTime::currentDateTime());
        TDatabaseSwap swap;
        swap.Moving = RestoreFileOps.Moving;
        const TSwapResult result = swap.Run(restored, dbFileName, backupFile);
        if (!result.Ok) {
            QString reason;
            if (result.From.isEmpty())
                reason = FormatText(CoreText::RestoreSwapFailed, {result.Error});
            else if (result.To == backupFile)
                reason = FormatText(CoreText::RestoreNotRenamable, {dbFileName, backupFile});
            else
                reason = FormatText(CoreText::RestoreNotRenamable, {restored, dbFileName});
            ConnectDB(false);
            disconnected = false;
            RestoreFailedAt(100, reason, iError, true);
            cleanUp();
            return;
        }
        restored.clear();
        // Whatever fails from here on puts the previous database back under its name (the
        // restored file stays beside it as ".Restored") and the program goes on with it.
        auto moveBack = [&](const QString &Why) {
            CloseConnection();
            TDatabaseSwap back;
            back.Run(backupFile, dbFileName, restoredName);
            if (!ConnectDB(true))
                ConnectDB(false);
            ReadSyncPosition();
            if (CloudSynchThread)
                CloudSynchThread->SetLastUTCSynch(fSyncPosition);
            disconnected = false;
            work.reset();
            RestoreFailedAt(100, FormatText(CoreText::RestoreReconnectFailed, {Why}), iError, true);
        };
        if (!ConnectDB(true)) {
            // The check passed on a read-only look; should the program still refuse the file,
            // it is not used.
            moveBack(LastCheckText());
            return;
        }
        disconnected = false;
        try {
            RestartSyncAfterRestore();
        } catch (const std::exception &e) {
            moveBack(what(e));
            return;
        }
        work.reset();
        const QString done = FormatText(CoreText::RestoreDone, {backupFile});
        AuditTrailNoThrow(taUser, iInfo, CoreText::RestoreDoneAudit, {done});
        BackupReport(100, done, false, true);
    } catch (const std::exception &e) {
        if (disconnected || !IsConnected())
            ConnectDB(false);
        QFile::remove(download);
        cleanUp();
        RestoreFailedAt(100, what(e), iFatal, true);
    }
}
