/*
 * Carries a change between installations as a Firestore document. On the way out the texts in PS
 * are packed into Blob, encrypted if a key is set, and then mapped with the other fields; on the
 * way in the same steps run backwards. The encryption vector comes from the document id, so a Blob
 * can be read only under the id it was saved with. The named setters share the few slots of PI, PF
 * and PS, so two of them on the same slot overwrite each other.
 */
#include "cloud/sync/SynchDocs.h"

#include "base/Conversions.h"
#include "base/WinCrypto.h"
#include "cloud/client/FirebaseHelpers.h"

#include <cmath>
#include <limits>

namespace {

// A double as a stored 32-bit integer; values outside the range are clamped, a value that is
// no number gives 0.
qint32 ToInt32(double Value)
{
    // This test has to come first: NaN fails both comparisons below and would reach the cast,
    // whose result is then undefined.
    if (std::isnan(Value))
        return 0;
    if (Value <= static_cast<double>(std::numeric_limits<qint32>::min()))
        return std::numeric_limits<qint32>::min();
    if (Value >= static_cast<double>(std::numeric_limits<qint32>::max()))
        return std::numeric_limits<qint32>::max();
    // The cast cuts towards zero (2.9 gives 2), so callers that want rounding do it beforehand.
    return static_cast<qint32>(Value);
}

} // namespace

TSyncDoc::TSyncDoc() = default;

TSyncDoc::TSyncDoc(const QString &AccountID, const QString &DatabaseID, const QString &UserID,
                   const QString &InstanceID, const QString &ProjectID, const QString &Database,
                   const QString &SyncID)
    : TFirestoreDocument(DBPath(AccountID, SyncID.isEmpty() ? TFirebaseHelpers::CreateAutoID(TFirebaseHelpers::FSPUSHID)
                                                            : SyncID),
                         ProjectID, Database),
      Updated(QDateTime::currentDateTimeUtc()), Created(UserID), DBID(DatabaseID), Instance(InstanceID)
{
}

TSyncDoc::TSyncDoc(const QString &AccountID, const QString &DatabaseID, const QString &UserID,
                   const QString &InstanceID, const IFirestoreDatabase &Firestore, const QString &SyncID)
    : TSyncDoc(AccountID, DatabaseID, UserID, InstanceID, Firestore.GetProjectID(), Firestore.GetDatabaseID(), SyncID)
{
}

std::shared_ptr<TSyncDoc> TSyncDoc::Create(const QString &AccountID, const QString &DatabaseID,
                                           const QString &UserID, const QString &InstanceID,
                                           const IFirestoreDatabase &Firestore)
{
    return std::make_shared<TSyncDoc>(AccountID, DatabaseID, UserID, InstanceID, Firestore);
}

TRequestResourceParam TSyncDoc::DBPath(const QString &AccountID, const QString &SyncID)
{
    // The "-" is added here, while TDBBackupDoc::DBPath expects it from its caller; an AccountID
    // that already has it would lead to another path.
    return {QStringLiteral("licenses"), QLatin1Char('-') + AccountID, QStringLiteral("syncs"), SyncID};
}

QString TSyncDoc::SynclID() const { return DocumentName(false); }

const TMapperClass *TSyncDoc::MapperClass() const
{
    // The stored form follows this order. SynchOp is read as a plain integer: an operation of a
    // newer installation must reach the receiver, which reports it, instead of failing the load.
    static const TMapperClass c{
        "TSyncDoc",
        nullptr,
        {
            MapField("PS", mvProtected, &TSyncDoc::PS),
            MapField("Updated", mvPublic, &TSyncDoc::Updated),
            MapField("Created", mvPublic, &TSyncDoc::Created),
            MapField("DBID", mvPublic, &TSyncDoc::DBID),
            MapField("Instance", mvPublic, &TSyncDoc::Instance),
            MapField("SynchOp", mvPublic, &TSyncDoc::SynchOp, TMapperType::Integer()),
            MapField("PersSID", mvPublic, &TSyncDoc::PersSID),
            MapField("CostSID", mvPublic, &TSyncDoc::CostSID),
            MapField("CatSID", mvPublic, &TSyncDoc::CatSID),
            MapField("PI", mvPublic, &TSyncDoc::PI),
            MapField("PF", mvPublic, &TSyncDoc::PF, TMapperType::Extended()),
            MapField("Blob", mvPublic, &TSyncDoc::Blob),
        }};
    return &c;
}

QString TSyncDoc::Pack(const TPS &Texts)
{
    int last = static_cast<int>(Texts.size()) - 1;
    // Stops at the first text, which is written even when empty. For "a", "", "c", "", "" last
    // ends at 2 and the result is "a", two separators and "c"; five empty texts give an empty
    // string.
    while (last > 0 && Texts[static_cast<std::size_t>(last)].isEmpty())
        --last;
    const QChar separator(PackSeparator);
    QString packed;
    for (int k = 0; k <= last; ++k) {
        if (k > 0)
            packed += separator;
        // A copy, because replace changes the string in place and Texts must stay as it is.
        QString text = Texts[static_cast<std::size_t>(k)];
        packed += text.replace(separator, QLatin1Char(' '));
    }
    return packed;
}

TSyncDoc::TPS TSyncDoc::Unpack(const QString &Packed)
{
    TPS texts;
    const QStringList parts = Packed.split(QChar(PackSeparator));
    // Both limits are needed: dropped trailing texts give fewer than five parts, and the remaining
    // entries then stay empty. An empty string splits into one empty part and so gives five empty
    // texts.
    for (std::size_t k = 0; k < texts.size() && k < static_cast<std::size_t>(parts.size()); ++k)
        texts[k] = parts.at(static_cast<int>(k));
    return texts;
}

QByteArray TSyncDoc::IDBytes() const { return TFirebaseHelpers::DecodeID64ToBytes(SynclID()); }

IFirestoreDocumentPtr TSyncDoc::SaveObjectToDocument(TOTDMapperOptions Options)
{
    // Blob is rebuilt from PS on every save, so a value set in Blob directly is lost, and saving
    // twice does not encrypt twice. Afterwards Blob holds the stored form while PS keeps the clear
    // texts.
    Blob = Pack(PS);
    if (!Blob.isEmpty() && TSymmetricCrypto::IsCryptoUsed())
        Blob = TSymmetricCrypto::GetSingleton().EncryptToBase64(Blob, IDBytes());
    // PS is mapped as a protected field; without this option the clear texts would be stored
    // beside the encrypted Blob.
    return TFirestoreDocument::SaveObjectToDocument(Options + omSupressSaveProtectedFields);
}

void TSyncDoc::LoadObjectFromDocument(const IFirestoreDocumentPtr &Doc, TOTDMapperOptions Options)
{
    try {
        TFirestoreDocument::LoadObjectFromDocument(Doc, Options + omSupressSaveProtectedFields);
        // An empty Blob is not decrypted, matching SaveObjectToDocument, which leaves an empty one
        // unencrypted. The clear text goes to a local, so Blob keeps the stored form.
        const QString text = !Blob.isEmpty() && TSymmetricCrypto::IsCryptoUsed()
                                 ? TSymmetricCrypto::GetSingleton().DecrytClearText(Blob, IDBytes())
                                 : Blob;
        PS = Unpack(text);
    } catch (...) {
        // Nothing half-read may be applied, and cipher text is never handed on as text.
        ClearValues();
        throw;
    }
}

std::shared_ptr<TSyncDoc> TSyncDoc::LoadFromDocument(const IFirestoreDocumentPtr &Doc, TOTDMapperOptions Options)
{
    return TFirestoreDocument::LoadFromDocument<TSyncDoc>(Doc, Options);
}

// Restores the defaults of the header for the fields of this class; a field added there must be
// reset here too, or a failed load leaves its value behind. The document's path is not touched
// here.
void TSyncDoc::ClearValues()
{
    Updated = QDateTime();
    Created.clear();
    DBID.clear();
    Instance.clear();
    SynchOp = soInsertJournal;
    PersSID.clear();
    CostSID.clear();
    CatSID.clear();
    PI = TPI{};
    PF = 0;
    Blob.clear();
    PS = TPS{};
}

// The time of day is dropped: 45000.75 is stored as 45000. Slot is not checked, so it must be 0 to
// 5.
void TSyncDoc::SetDayView(int Slot, TDateTime Value) { PI[static_cast<std::size_t>(Slot)] = ToInt32(std::trunc(Value)); }

TDateTime TSyncDoc::TickView(int Slot) const { return TicksToTime(PI[static_cast<std::size_t>(Slot)]); }

void TSyncDoc::SetTimeOfDayView(int Slot, TDateTime Value)
{
    // Infinity and NaN have no tick count and are stored as 0.
    PI[static_cast<std::size_t>(Slot)] = std::isfinite(Value) ? static_cast<qint32>(TimeToTicks(Value)) : 0;
}

void TSyncDoc::SetSaldoTime(TDateTime Value)
{
    // Unlike SetTimeOfDayView this keeps whole days: 1.5 days give 360000 ticks. Rounding catches
    // products that fall just short of a whole tick, and ToInt32 clamps balances beyond about 8947
    // days.
    PI[1] = ToInt32(std::nearbyint(Value * static_cast<double>(TicksPerDay)));
}

// A received 3.9999 reads as 4, where a plain cast would give 3; NaN gives 0.
int TSyncDoc::Day6() const { return ToInt32(std::nearbyint(PF)); }
