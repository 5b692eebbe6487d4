/*
 * Describes a cloud backup by a Firestore document and turns its values into text for display. The
 * path given to the base class carries a fresh push id, and the same id, read back by DocId, names
 * the archive in the object storage. Document and archive thus belong together by id alone; no
 * field refers to the archive. One mapper table serves both saving and loading.
 */
#include "cloud/sync/DBBackup.h"

#include "cloud/client/FirebaseHelpers.h"

#include <QLocale>

// Created stays 0 here, so a loaded document shows the stored time and not the moment of loading.
TDBBackupDoc::TDBBackupDoc() = default;

TDBBackupDoc::TDBBackupDoc(const QString &AccountElement, const IFirestoreDatabase &Firestore)
    : TFirestoreDocument(DBPath(AccountElement, TFirebaseHelpers::CreateAutoID(TFirebaseHelpers::FSPUSHID)),
                         Firestore),
      Created(NowDateTime())
{
}

std::shared_ptr<TDBBackupDoc> TDBBackupDoc::Create(const QString &AccountElement, const IFirestoreDatabase &Firestore)
{
    return std::make_shared<TDBBackupDoc>(AccountElement, Firestore);
}

std::shared_ptr<TDBBackupDoc> TDBBackupDoc::LoadFromDocument(const IFirestoreDocumentPtr &Doc)
{
    return TFirestoreDocument::LoadFromDocument<TDBBackupDoc>(Doc, {omSupressSaveDefVal});
}

TRequestResourceParam TDBBackupDoc::DBPath(const QString &AccountElement, const QString &BackupDocID)
{
    return {QStringLiteral("licenses"), AccountElement, QStringLiteral("dbBackups"), BackupDocID};
}

QString TDBBackupDoc::StorageObjectName(const QString &AccountElement, const QString &BackupDocID)
{
    return QStringLiteral("dbBackups/%1/%2.hldb").arg(AccountElement, BackupDocID);
}

QString TDBBackupDoc::DocId() const { return DocumentName(false); }

QString TDBBackupDoc::CreatedStr(bool Detail) const
{
    const QLocale locale;
    const QDateTime created = DateTimeToQt(Created);
    if (Detail)
        return locale.toString(created, QLocale::ShortFormat);
    // Created is local time, so it is compared with the local date: a backup of 23:50 shows its
    // time until midnight and its date from then on.
    if (created.date() == QDate::currentDate())
        return locale.toString(created.time(), QLocale::ShortFormat);
    return locale.toString(created.date(), QLocale::ShortFormat);
}

QString TDBBackupDoc::DisplayInfo() const
{
    // One arg call fills in all three texts, so a "%2" inside a computer name is not taken for a
    // placeholder.
    return QStringLiteral("%1 am %2 von %3").arg(SystemName, CreatedStr(false), UserEMail);
}

QString TDBBackupDoc::StorageSizeText(qint64 Size)
{
    const QLocale locale;
    constexpr qint64 KB = 1024;
    if (Size < KB)
        return QStringLiteral("%1 Bytes").arg(Size);
    // Dividing as double keeps the fraction: 2621440 bytes give 2.5 MB. The unit is chosen before
    // rounding, so 1048575 bytes, one below the MB limit, still appear as 1024.0 in KB.
    if (Size < KB * KB)
        return locale.toString(double(Size) / KB, 'f', 1) + QStringLiteral(" KB");
    if (Size < KB * KB * KB)
        return locale.toString(double(Size) / (KB * KB), 'f', 1) + QStringLiteral(" MB");
    return locale.toString(double(Size) / (KB * KB * KB), 'f', 1) + QStringLiteral(" GB");
}

// The table is built once, on the first call, and shared by all objects, so the returned pointer
// stays valid.
const TMapperClass *TDBBackupDoc::MapperClass() const
{
    // The stored form follows this order; StorageSize is left out while 0 (the document is
    // written before its archive) and patched as "storageSize" after the upload. Reading
    // matches names ignoring case, so the patched field fills StorageSize.
    static const TMapperClass c{
        "TDBBackupDoc",
        nullptr,
        {
            MapField("UID", mvPublic, &TDBBackupDoc::UID),
            MapField("UserEMail", mvPublic, &TDBBackupDoc::UserEMail),
            MapField("DBID", mvPublic, &TDBBackupDoc::DBID),
            MapField("InstanceID", mvPublic, &TDBBackupDoc::InstanceID),
            MapField("SystemName", mvPublic, &TDBBackupDoc::SystemName),
            MapField("SystemInfo", mvPublic, &TDBBackupDoc::SystemInfo),
            MapField("LastSynchTime", mvPublic, &TDBBackupDoc::LastSynchTime, TMapperType::DateTime()),
            MapField("Created", mvPublic, &TDBBackupDoc::Created, TMapperType::DateTime()),
            MapField("NoJournal", mvPublic, &TDBBackupDoc::NoJournal),
            MapField("NoExpenses", mvPublic, &TDBBackupDoc::NoExpenses),
            MapField("NoCost", mvPublic, &TDBBackupDoc::NoCost),
            MapField("NoCostGroup", mvPublic, &TDBBackupDoc::NoCostGroup),
            MapField("NoPersonal", mvPublic, &TDBBackupDoc::NoPersonal),
            MapField("NoCat", mvPublic, &TDBBackupDoc::NoCat),
            MapField("StorageSize", mvPublic, &TDBBackupDoc::StorageSize),
        }};
    return &c;
}
