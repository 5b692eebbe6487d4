/*
 * Builds the JSON of a Firestore commit and reads the server's answer to it. A write transaction
 * appends one JSON object per requested write to an array, in call order, and GetWritesObjArray
 * returns a copy of that array. Field transforms are collected the same way in an object of their
 * own, whose steps return the object itself so that calls can be chained; TransformDoc then copies
 * the collected list into a write. The answer is checked completely while its object is
 * constructed, so the getters afterwards work on stored UTC values alone.
 */
#include "cloud/client/WriteTransaction.h"

#include <stdexcept>

namespace {

std::string S(const QString &s) { return s.toStdString(); }

// Times are kept in UTC and converted only on the way out. A null time passes unchanged, so a
// caller can still test it with isValid.
QDateTime InZone(const QDateTime &utc, TTimeZone TimeZone)
{
    return utc.isValid() && TimeZone == tzLocalTime ? utc.toLocalTime() : utc;
}

QDateTime ReadTime(const TJSON &value)
{
    // Anything but a JSON string gives a null time instead of an exception; the constructor of the
    // commit answer turns that into its own error.
    if (!value.is_string())
        return QDateTime();
    return TFirebaseHelpers::DecodeRFC3339DateTime(QString::fromStdString(value.get<std::string>()));
}

} // namespace

// ---------------------------------------------------------------- write transaction

TFirestoreWriteTransaction::TFirestoreWriteTransaction() : fWritesObjArray(TJSON::array()) {}

std::shared_ptr<TFirestoreWriteTransaction> TFirestoreWriteTransaction::Create()
{
    return std::make_shared<TFirestoreWriteTransaction>();
}

// Counts writes, not documents: an UpdateDoc followed by a TransformDoc of the same document gives
// 2.
quint32 TFirestoreWriteTransaction::NumberOfTransactions() const { return quint32(fWritesObjArray.size()); }

void TFirestoreWriteTransaction::UpdateDoc(const IFirestoreDocumentPtr &Document, bool MustNotExist)
{
    // The write keeps its own copy: later changes of the document do not reach the commit.
    TJSON write = TJSON::object();
    write["update"] = Document->AsJSON();
    // With this precondition the server refuses the write when the document exists already,
    // instead of overwriting it.
    if (MustNotExist)
        write["currentDocument"] = TJSON{{"exists", false}};
    fWritesObjArray.push_back(std::move(write));
}

void TFirestoreWriteTransaction::PatchDoc(const IFirestoreDocumentPtr &Document, const QStringList &UpdateMask)
{
    TJSON write = TJSON::object();
    // In Firestore an update without a mask replaces the whole document, while a mask limits it to
    // the listed paths.
    if (!UpdateMask.isEmpty()) {
        TJSON paths = TJSON::array();
        for (const QString &p : UpdateMask)
            paths.push_back(S(p));
        write["updateMask"] = TJSON{{"fieldPaths", paths}};
    }
    write["update"] = Document->AsJSON();
    fWritesObjArray.push_back(write);
}

void TFirestoreWriteTransaction::TransformDoc(const QString &FullDocumentName, const IFirestoreDocTransformPtr &Transform)
{
    TJSON transform = TJSON::object();
    transform["document"] = S(FullDocumentName);
    // A null Transform counts as an empty list; the write then names the document alone.
    const TJSON fieldTransforms = Transform ? Transform->FieldTransforms() : TJSON::array();
    if (!fieldTransforms.empty())
        transform["fieldTransforms"] = fieldTransforms;
    fWritesObjArray.push_back(TJSON{{"transform", transform}});
}

void TFirestoreWriteTransaction::DeleteDoc(const QString &DocumentFullPath)
{
    // The doubled braces make an object with one key; a single pair would build the array
    // ["delete", path].
    fWritesObjArray.push_back(TJSON{{"delete", S(DocumentFullPath)}});
}

TJSON TFirestoreWriteTransaction::GetWritesObjArray() const { return fWritesObjArray; }

// ---------------------------------------------------------------- document transform

TFirestoreDocTransform::TFirestoreDocTransform() : fFieldTransforms(TJSON::array()) {}

std::shared_ptr<TFirestoreDocTransform> TFirestoreDocTransform::Create()
{
    return std::make_shared<TFirestoreDocTransform>();
}

IFirestoreDocTransformPtr TFirestoreDocTransform::Add(const QString &FieldName, const char *Kind, const TJSON &Value)
{
    // Kind becomes the key of the value: Add("n", "increment", 5) appends {"fieldPath": "n",
    // "increment": 5}.
    TJSON t = TJSON::object();
    t["fieldPath"] = S(FieldName);
    t[Kind] = Value;
    fFieldTransforms.push_back(t);
    // Needs an object owned by a shared_ptr, as Create makes it; otherwise shared_from_this throws
    // std::bad_weak_ptr.
    return shared_from_this();
}

IFirestoreDocTransformPtr TFirestoreDocTransform::SetServerTime(const QString &FieldName)
{
    return Add(FieldName, "setToServerValue", "REQUEST_TIME");
}

IFirestoreDocTransformPtr TFirestoreDocTransform::Increment(const QString &FieldName, const TJSON &Value)
{
    return Add(FieldName, "increment", Value);
}

IFirestoreDocTransformPtr TFirestoreDocTransform::Maximum(const QString &FieldName, const TJSON &Value)
{
    return Add(FieldName, "maximum", Value);
}

IFirestoreDocTransformPtr TFirestoreDocTransform::Minimum(const QString &FieldName, const TJSON &Value)
{
    return Add(FieldName, "minimum", Value);
}

TJSON TFirestoreDocTransform::FieldTransforms() const { return fFieldTransforms; }

// ---------------------------------------------------------------- commit answer

TFirestoreCommitTransaction::TFirestoreCommitTransaction(const TJSON &Answer)
{
    if (!Answer.is_object())
        throw EFirestoreDatabase("JSON field writeResults missing");
    auto results = Answer.find("writeResults");
    if (results == Answer.end() || !results->is_array())
        throw EFirestoreDatabase("JSON field writeResults missing");
    for (const TJSON &result : *results) {
        // A write that changes no document (a delete) is answered without "updateTime".
        if (!result.is_object() || !result.contains("updateTime")) {
            // The null entry keeps index i on write i: for the results [{"updateTime": t}, {}]
            // NoUpdates gives 2 and UpdateTime(1) a null time.
            fUpdateTime.push_back(QDateTime());
            continue;
        }
        const QDateTime t = ReadTime(result.at("updateTime"));
        if (!t.isValid())
            throw EFirestoreDatabase("JSON field updateTime missing");
        fUpdateTime.push_back(t);
    }
    auto commit = Answer.find("commitTime");
    fCommitTime = commit != Answer.end() ? ReadTime(*commit) : QDateTime();
    // Catches an absent key as well as an unreadable value, since both leave the time null.
    if (!fCommitTime.isValid())
        throw EFirestoreDatabase("JSON field commitTime missing");
}

TFirestoreCommitTransaction::TFirestoreCommitTransaction(const IFirebaseResponse &Response)
    : TFirestoreCommitTransaction(Response.GetContentAsJSONVal())
{
}

QDateTime TFirestoreCommitTransaction::CommitTime(TTimeZone TimeZone) const { return InZone(fCommitTime, TimeZone); }

quint32 TFirestoreCommitTransaction::NoUpdates() const { return quint32(fUpdateTime.size()); }

QDateTime TFirestoreCommitTransaction::UpdateTime(quint32 Index, TTimeZone TimeZone) const
{
    if (Index >= fUpdateTime.size())
        throw std::out_of_range("UpdateTime index beyond the write results");
    return InZone(fUpdateTime[Index], TimeZone);
}
