#pragma once
// The sync document: every change that the installations of one cloud account share travels as
// one Firestore document under "licenses" / "-"<account> / "syncs" / <push id>. It carries the
// operation, the sender's identity, three sync identifiers, six integers, one float and five
// texts; the texts are packed into the one field "Blob" and, when the account has a sync key,
// encrypted with a vector of the document's own. Every installation reads these documents, so a
// value in the wrong slot or a wrongly split text corrupts the data of all of them.
//
// Threading: a document to be sent is made and filled on the main thread and mapped
// (SaveObjectToDocument) on the synchronisation thread; a received one is loaded on the main
// thread. Both use only the document itself and the process-wide AES helper.
#include "base/DateTimeBase.h"
#include "cloud/client/Document.h"
#include "data/SyncOps.h"

#include <QDateTime>
#include <QString>

#include <array>
#include <memory>

class TSyncDoc : public TFirestoreDocument {
public:
    using TSynchOp = ::TSynchOp;        // the operations (data/SyncOps.h)
    using TPS = std::array<QString, 5>; // PS1..PS5
    using TPI = std::array<qint32, 6>;  // PI1..PI6

    // Separates the packed texts in "Blob".
    static constexpr char16_t PackSeparator = 0x17;

    // An empty document, to be filled by LoadObjectFromDocument.
    TSyncDoc();
    // A new document of the account (AccountID without the leading "-") under the id SyncID,
    // or under a new push id when SyncID is empty. Updated is now (UTC); Created, DBID and
    // Instance are the sender's cloud user, database and installation.
    TSyncDoc(const QString &AccountID, const QString &DatabaseID, const QString &UserID, const QString &InstanceID,
             const QString &ProjectID, const QString &Database, const QString &SyncID = QString());
    TSyncDoc(const QString &AccountID, const QString &DatabaseID, const QString &UserID, const QString &InstanceID,
             const IFirestoreDatabase &Firestore, const QString &SyncID = QString());
    static std::shared_ptr<TSyncDoc> Create(const QString &AccountID, const QString &DatabaseID,
                                            const QString &UserID, const QString &InstanceID,
                                            const IFirestoreDatabase &Firestore);

    // "licenses", "-" + AccountID, "syncs", SyncID.
    static TRequestResourceParam DBPath(const QString &AccountID, const QString &SyncID);
    // The document id (the last element of the path); also the origin of a received change.
    QString SynclID() const;

    // Packs the texts into Blob (a U+0017 inside a text becomes a blank), encrypts Blob when
    // the AES helper has a key, and maps the fields; omSupressSaveProtectedFields is always
    // added. Raises the AES helper's exception (ECryptoError) or EID64 for an id that gives no
    // vector.
    IFirestoreDocumentPtr SaveObjectToDocument(TOTDMapperOptions Options) override;
    // Maps the fields of a received document, decrypts Blob when the AES helper has a key and
    // splits it into the texts; omSupressSaveProtectedFields is always added. Raises what the
    // mapper, the id decoder or the AES helper raise (a Blob that does not decrypt, an id too
    // small for a vector); the object is then left with default values only, no cipher text.
    void LoadObjectFromDocument(const IFirestoreDocumentPtr &Doc, TOTDMapperOptions Options) override;
    static std::shared_ptr<TSyncDoc> LoadFromDocument(const IFirestoreDocumentPtr &Doc,
                                                      TOTDMapperOptions Options = {});

    TPS GetPS() const { return PS; }
    void SetPS(const TPS &Value) { PS = Value; }

    // ---- stored fields, in the order of the stored form
    QDateTime Updated; // UTC; the writer's commit replaces it with the server's time
    QString Created;   // the sender's cloud user id; empty before the first sign-in
    QString DBID;      // the sender's database identifier
    QString Instance;  // the sender's installation (SystemID)
    // The operation as its ordinal; a received one may lie beyond the last operation known here.
    TSynchOp SynchOp = soInsertJournal;
    QString PersSID;
    QString CostSID; // a cost unit, or the second identifier of an exchange
    QString CatSID;
    TPI PI{};
    double PF = 0;
    QString Blob; // the packed (and maybe encrypted) texts as stored

    // ---- named views of the parameters. Dates are day numbers (written truncated), times of
    // day ticks of 1/240000 day (written rounded, halves to even; 24:00 gives 0).
    TDateTime ActDate() const { return DayView(0); }
    void SetActDate(TDateTime Value) { SetDayView(0, Value); }
    TDateTime SaldoDate() const { return DayView(0); }
    void SetSaldoDate(TDateTime Value) { SetDayView(0, Value); }
    int CatID() const { return PI[0]; }
    void SetCatID(int Value) { PI[0] = Value; }
    int CostId() const { return PI[0]; }
    void SetCostId(int Value) { PI[0] = Value; }
    int GroupId() const { return PI[0]; }
    void SetGroupId(int Value) { PI[0] = Value; }
    int Day0() const { return PI[0]; }
    void SetDay0(int Value) { PI[0] = Value; }

    TDateTime StartTime() const { return TickView(1); }
    void SetStartTime(TDateTime Value) { SetTimeOfDayView(1, Value); }
    // A balance with its whole days and sign: 30 hours are 300000 ticks, -2 hours -20000.
    TDateTime SaldoTime() const { return TickView(1); }
    void SetSaldoTime(TDateTime Value);
    int BelegNo() const { return PI[1]; }
    void SetBelegNo(int Value) { PI[1] = Value; }
    int SwapID() const { return PI[1]; }
    void SetSwapID(int Value) { PI[1] = Value; }
    int Attribut() const { return PI[1]; }
    void SetAttribut(int Value) { PI[1] = Value; }
    int Day1() const { return PI[1]; }
    void SetDay1(int Value) { PI[1] = Value; }
    int Day() const { return PI[1]; }
    void SetDay(int Value) { PI[1] = Value; }

    TDateTime EndTime() const { return TickView(2); }
    void SetEndTime(TDateTime Value) { SetTimeOfDayView(2, Value); }
    int Typ() const { return PI[2]; }
    void SetTyp(int Value) { PI[2] = Value; }
    int Style() const { return PI[2]; }
    void SetStyle(int Value) { PI[2] = Value; }
    int Color() const { return PI[2]; }
    void SetColor(int Value) { PI[2] = Value; }
    int Day2() const { return PI[2]; }
    void SetDay2(int Value) { PI[2] = Value; }

    int Amount() const { return PI[3]; }
    void SetAmount(int Value) { PI[3] = Value; }
    int PersID() const { return PI[3]; }
    void SetPersID(int Value) { PI[3] = Value; }
    int Day3() const { return PI[3]; }
    void SetDay3(int Value) { PI[3] = Value; }

    int Param1() const { return PI[4]; }
    void SetParam1(int Value) { PI[4] = Value; }
    int Day4() const { return PI[4]; }
    void SetDay4(int Value) { PI[4] = Value; }

    int Param2() const { return PI[5]; }
    void SetParam2(int Value) { PI[5] = Value; }
    int Day5() const { return PI[5]; }
    void SetDay5(int Value) { PI[5] = Value; }

    double Param3() const { return PF; }
    void SetParam3(double Value) { PF = Value; }
    // Travels as a float, read back rounded to the nearest integer.
    int Day6() const;
    void SetDay6(int Value) { PF = Value; }

    QString Text() const { return PS[0]; }
    void SetText(const QString &Value) { PS[0] = Value; }
    QString FirstName() const { return PS[0]; }
    void SetFirstName(const QString &Value) { PS[0] = Value; }
    QString CatText() const { return PS[0]; }
    void SetCatText(const QString &Value) { PS[0] = Value; }
    QString CostName() const { return PS[0]; }
    void SetCostName(const QString &Value) { PS[0] = Value; }
    QString GroupName() const { return PS[0]; }
    void SetGroupName(const QString &Value) { PS[0] = Value; }
    QString CtrlName() const { return PS[0]; }
    void SetCtrlName(const QString &Value) { PS[0] = Value; }

    QString Param4() const { return PS[1]; }
    void SetParam4(const QString &Value) { PS[1] = Value; }
    QString LastName() const { return PS[1]; }
    void SetLastName(const QString &Value) { PS[1] = Value; }
    QString ShortText() const { return PS[1]; }
    void SetShortText(const QString &Value) { PS[1] = Value; }
    QString CGroupSID() const { return PS[1]; }
    void SetCGroupSID(const QString &Value) { PS[1] = Value; }
    QString UserName() const { return PS[1]; }
    void SetUserName(const QString &Value) { PS[1] = Value; }

    QString ID() const { return PS[2]; }
    void SetID(const QString &Value) { PS[2] = Value; }
    QString GroupPath() const { return PS[2]; }
    void SetGroupPath(const QString &Value) { PS[2] = Value; }
    QString CtrlVal() const { return PS[2]; }
    void SetCtrlVal(const QString &Value) { PS[2] = Value; }

    QString Address1() const { return PS[3]; }
    void SetAddress1(const QString &Value) { PS[3] = Value; }
    QString CGroupParentSID() const { return PS[3]; }
    void SetCGroupParentSID(const QString &Value) { PS[3] = Value; }

    QString Address2() const { return PS[4]; }
    void SetAddress2(const QString &Value) { PS[4] = Value; }

    // The packed form of five texts: PS1, then a separator and each further text as long as a
    // later one is not empty (inner empty texts are kept, trailing ones dropped). A separator
    // inside a text becomes a blank, so that no text can spill into the next.
    static QString Pack(const TPS &Texts);
    // The reverse: split at every separator into at most five texts, further parts dropped.
    static TPS Unpack(const QString &Packed);

protected:
    TPS PS; // never stored as such: packed into Blob
    const TMapperClass *MapperClass() const override;

private:
    TDateTime DayView(int Slot) const { return static_cast<TDateTime>(PI[Slot]); }
    void SetDayView(int Slot, TDateTime Value);
    TDateTime TickView(int Slot) const;
    void SetTimeOfDayView(int Slot, TDateTime Value);
    // The id's bytes, from which the AES helper derives this document's vector.
    QByteArray IDBytes() const;
    void ClearValues();
};
