#pragma once
// Write transactions (several writes the server applies together in one commit), the field
// transforms of a document, and the answer of a commit.
#include "cloud/client/FirestoreInterfaces.h"

#include <memory>
#include <vector>

class TFirestoreWriteTransaction : public IFirestoreWriteTransaction {
public:
    TFirestoreWriteTransaction();
    static std::shared_ptr<TFirestoreWriteTransaction> Create();

    quint32 NumberOfTransactions() const override;
    // {"update": the document's JSON}, with MustNotExist also "currentDocument": {"exists": false}
    void UpdateDoc(const IFirestoreDocumentPtr &Document, bool MustNotExist = false) override;
    // {"updateMask": {"fieldPaths": [...]}, "update": ...}; no "updateMask" for an empty mask.
    void PatchDoc(const IFirestoreDocumentPtr &Document, const QStringList &UpdateMask) override;
    // {"transform": {"document": name, "fieldTransforms": [...]}}; no "fieldTransforms" when empty.
    void TransformDoc(const QString &FullDocumentName, const IFirestoreDocTransformPtr &Transform) override;
    // {"delete": name}
    void DeleteDoc(const QString &DocumentFullPath) override;
    TJSON GetWritesObjArray() const override;

private:
    TJSON fWritesObjArray;
};

class TFirestoreDocTransform : public IFirestoreDocTransform,
                               public std::enable_shared_from_this<TFirestoreDocTransform> {
public:
    TFirestoreDocTransform();
    static std::shared_ptr<TFirestoreDocTransform> Create();

    // {"fieldPath": name, "setToServerValue": "REQUEST_TIME"}
    IFirestoreDocTransformPtr SetServerTime(const QString &FieldName) override;
    IFirestoreDocTransformPtr Increment(const QString &FieldName, const TJSON &Value) override;
    IFirestoreDocTransformPtr Maximum(const QString &FieldName, const TJSON &Value) override;
    IFirestoreDocTransformPtr Minimum(const QString &FieldName, const TJSON &Value) override;
    TJSON FieldTransforms() const override;

private:
    IFirestoreDocTransformPtr Add(const QString &FieldName, const char *Kind, const TJSON &Value);

    TJSON fFieldTransforms;
};

class TFirestoreCommitTransaction : public IFirestoreCommitTransaction {
public:
    // Reads {"writeResults": [{"updateTime": ...}, ...], "commitTime": ...}; raises
    // EFirestoreDatabase for a missing "writeResults" or "commitTime" or an unreadable time.
    explicit TFirestoreCommitTransaction(const TJSON &Answer);
    // The same from the body of the server's answer (EFirebaseResponse when it is no JSON).
    explicit TFirestoreCommitTransaction(const IFirebaseResponse &Response);

    QDateTime CommitTime(TTimeZone TimeZone = tzUTC) const override;
    quint32 NoUpdates() const override;
    QDateTime UpdateTime(quint32 Index, TTimeZone TimeZone = tzUTC) const override;

private:
    std::vector<QDateTime> fUpdateTime;  // UTC; null for a write without update time
    QDateTime fCommitTime;               // UTC
};
