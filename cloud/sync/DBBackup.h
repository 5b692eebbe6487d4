#pragma once
// The metadata document of one cloud backup of the local database: who made it, when, on which
// computer, how many rows it holds and how large its archive in the object storage is. Stored at
// "licenses" / "-"<account> / "dbBackups" / <id>; the archive is the storage object
// "dbBackups/-<account>/<id>.hldb". Other installations of the account read these documents, so
// field names and the stored form must stay as they are.
//
// Threading: made, loaded and shown on the main thread.
#include "base/DateTimeBase.h"
#include "cloud/client/Document.h"

#include <QString>

#include <memory>
#include <vector>

class TDBBackupDoc : public TFirestoreDocument {
public:
    // An empty document, to be filled by LoadObjectFromDocument.
    TDBBackupDoc();
    // A new document of the account (AccountElement: the account id with its leading "-") under
    // a new push id; Created is now.
    TDBBackupDoc(const QString &AccountElement, const IFirestoreDatabase &Firestore);
    static std::shared_ptr<TDBBackupDoc> Create(const QString &AccountElement, const IFirestoreDatabase &Firestore);
    // A document loaded from a received one with the mapper (omSupressSaveDefVal).
    static std::shared_ptr<TDBBackupDoc> LoadFromDocument(const IFirestoreDocumentPtr &Doc);

    // "licenses", AccountElement, "dbBackups", BackupDocID.
    static TRequestResourceParam DBPath(const QString &AccountElement, const QString &BackupDocID);
    // The archive's object name: "dbBackups/<AccountElement>/<BackupDocID>.hldb".
    static QString StorageObjectName(const QString &AccountElement, const QString &BackupDocID);
    // The document id (the last element of its path).
    QString DocId() const;

    // With Detail date and time; otherwise the time alone when Created is today, else the date
    // alone (German short formats).
    QString CreatedStr(bool Detail) const;
    // "<SystemName> am <CreatedStr(false)> von <UserEMail>".
    QString DisplayInfo() const;
    // The archive's size for people: "0 Bytes" .. "1023 Bytes", then KB, MB, GB with one
    // decimal and the decimal separator of the program's locale ("1,5 KB" in Germany).
    QString StorageSizeStr() const { return StorageSizeText(StorageSize); }
    static QString StorageSizeText(qint64 Size);

    // ---- stored fields, in the order of the stored form (zero counts and empty texts are left out)
    QString UID;              // cloud user who made the backup
    QString UserEMail;        // that user's e-mail address
    QString DBID;             // database identifier of the saved database
    QString InstanceID;       // SystemID of the installation that made it
    QString SystemName;       // computer name
    QString SystemInfo;       // system information text
    TDateTime LastSynchTime = 0; // the synchronisation's position (local time) when it was made
    TDateTime Created = 0;       // local time the document was made
    int NoJournal = 0;
    int NoExpenses = 0;
    int NoCost = 0;
    int NoCostGroup = 0;
    int NoPersonal = 0;
    int NoCat = 0;
    // Size of the archive in bytes; stored as "storageSize" by a separate patch after the upload.
    qint64 StorageSize = 0;

protected:
    const TMapperClass *MapperClass() const override;
};

// The backups of an account as a list request delivers them; the receiver owns them.
using TDBBackupDocList = std::vector<std::shared_ptr<TDBBackupDoc>>;
