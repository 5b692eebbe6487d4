// The object-document mapper through the real server: an object of every storable field kind is
// saved, written, read back in the server's own JSON (integers as text, empty maps and arrays
// without members, times with the server's precision) and loaded into a new object.
#include "tests/cloud/firestore_emulator/EmulatorSupport.h"

#include "base/DateTimeBase.h"
#include "cloud/client/StructuredQuery.h"
#include "cloud/client/WriteTransaction.h"

using namespace EmulatorTest;

namespace {

// Ordinals run from 0 to 2 in this order, and the name list in TMapperEnum<TShift> follows the
// same order. A value inserted here has to go into that list at the same place, or the names shift
// against the ordinals.
enum TShift { shEarly, shLate, shNight };

} // namespace

// A specialisation cannot be declared inside an unnamed namespace that does not enclose its
// template, so that namespace is closed and reopened around it. It must also stand before the
// first mapping of a TShift member.
template <>
struct TMapperEnum<TShift> {
    static const TMapperType *Type()
    {
        // A function-local static is built on the first call and lives until the program ends, so
        // the returned pointer stays valid.
        static const TMapperType t = TMapperType::Enumeration("TShift", {"shEarly", "shLate", "shNight"});
        return &t;
    }
};

namespace {

// Used both as a single field and as an array element. As it holds an array itself, Slots covers
// arrays inside records inside an array.
struct TSlot {
    int Minutes = 0;
    QString Label;
    std::vector<TShift> Shifts;
    static const TMapperType *MapperType()
    {
        static const TMapperType t = TMapperType::Record(
            "TSlot", {MapRecordField("Minutes", &TSlot::Minutes), MapRecordField("Label", &TSlot::Label),
                      MapRecordField("Shifts", &TSlot::Shifts)});
        return &t;
    }
    // Needed for comparing std::vector<TSlot> too. A new member has to be added here and in
    // MapperType(), otherwise its loss would go unnoticed.
    bool operator==(const TSlot &o) const { return Minutes == o.Minutes && Label == o.Label && Shifts == o.Shifts; }
};

// The member list, Fill(), ExpectSame() and MapperClass() belong together. A member missing from
// the class table fails the comparison after loading, but one missing from ExpectSame() is
// silently untested.
class TAllKinds : public TFirestoreDocument {
public:
    TAllKinds() = default;
    TAllKinds(const TRequestResourceParam &Path, const IFirestoreDatabase &Db) : TFirestoreDocument(Path, Db) {}

    int fCount = 0;
    qint64 Big = 0;
    bool Flag = false;
    TShift Shift = shEarly;
    TMapperSet<TShift> Shifts;
    double Ratio = 0;
    float Small = 0;
    TDateTime Stamp = 0;
    QString Text;
    std::string Ansi;
    QChar Letter;
    char AnsiLetter = 0;
    std::array<int, 3> Three{};
    std::vector<QString> Words;
    TSlot Slot;
    std::vector<TSlot> Slots;

    // Each value differs from the member's default, so a field that is not loaded shows up in
    // ExpectSame().
    void Fill()
    {
        fCount = -17;
        // This is -(2^53 + 1), which a double cannot hold. A detour through floating point would
        // come back as -9007199254740992.
        Big = Q_INT64_C(-9007199254740993);
        Flag = true;
        Shift = shNight;
        Shifts = {shEarly, shNight};
        Ratio = 0.1;
        Small = 1.5f;
        // In central Europe the clock jumps from 02:00 to 03:00 on this night, which puts the
        // stamp next to the change to summer time. The 125 ms check that fractions of a second
        // survive.
        Stamp = QtToDateTime(QDateTime(QDate(2025, 3, 30), QTime(2, 30, 15, 125)).addSecs(3600));
        Text = QString::fromUtf8("Grüezi \"mitenand\"\n\t€ \\ /");
        // The bytes E4 and 80 are not valid UTF-8 here, so they cannot be passed on as they are
        // and have to be converted both ways. The blank before the 5 ends the hex escape, which
        // would otherwise take in the digit.
        Ansi = "Pr\xE4mie \x80 5";
        Letter = QChar(0x00E9);
        AnsiLetter = '\x80';
        // The last element is the smallest int. It is written as a difference because 2147483648
        // does not fit an int.
        Three = {45000, 0, -2147483647 - 1};
        Words = {"a", "", QString::fromUtf8("ö")};
        Slot = {90, "Pause", {shLate}};
        Slots = {{1, "x", {}}, {2, "", {shEarly, shLate}}};
    }

    // Uses EXPECT throughout, so one run reports every field that differs. Ratio and Small are
    // compared exactly, without a tolerance.
    void ExpectSame(const TAllKinds &o) const
    {
        EXPECT_EQ(fCount, o.fCount);
        EXPECT_EQ(Big, o.Big);
        EXPECT_EQ(Flag, o.Flag);
        EXPECT_EQ(Shift, o.Shift);
        EXPECT_TRUE(Shifts == o.Shifts);
        EXPECT_EQ(Ratio, o.Ratio);
        EXPECT_EQ(Small, o.Small);
        EXPECT_EQ(Stamp, o.Stamp);
        EXPECT_EQ(Text, o.Text);
        EXPECT_EQ(Ansi, o.Ansi);
        EXPECT_EQ(Letter, o.Letter);
        EXPECT_EQ(AnsiLetter, o.AnsiLetter);
        EXPECT_EQ(Three, o.Three);
        EXPECT_EQ(Words, o.Words);
        EXPECT_TRUE(Slot == o.Slot);
        EXPECT_TRUE(Slots == o.Slots);
    }

protected:
    const TMapperClass *MapperClass() const override
    {
        // The visibilities given here are independent of the C++ access, as all these members are
        // public. Private and protected entries are expected to make the round trip as well.
        static const TMapperClass c{"TAllKinds",
                                    nullptr,
                                    {
                                        MapField("fCount", mvPrivate, &TAllKinds::fCount),
                                        MapField("Big", mvProtected, &TAllKinds::Big),
                                        MapField("Flag", mvPublic, &TAllKinds::Flag),
                                        MapField("Shift", mvPublished, &TAllKinds::Shift),
                                        MapField("Shifts", mvPublic, &TAllKinds::Shifts),
                                        MapField("Ratio", mvPublic, &TAllKinds::Ratio),
                                        MapField("Small", mvPublic, &TAllKinds::Small),
                                        MapField("Stamp", mvPublic, &TAllKinds::Stamp, TMapperType::DateTime()),
                                        MapField("Text", mvPublic, &TAllKinds::Text),
                                        MapField("Ansi", mvPublic, &TAllKinds::Ansi),
                                        MapField("Letter", mvPublic, &TAllKinds::Letter),
                                        MapField("AnsiLetter", mvPublic, &TAllKinds::AnsiLetter),
                                        MapField("Three", mvPublic, &TAllKinds::Three),
                                        MapField("Words", mvPublic, &TAllKinds::Words),
                                        MapField("Slot", mvPublic, &TAllKinds::Slot),
                                        MapField("Slots", mvPublic, &TAllKinds::Slots),
                                    }};
        return &c;
    }
};

} // namespace

TEST_F(FirestoreEmulator, MapperRoundTripsEveryFieldKind)
{
    const TOTDMapperOptions optionSets[] = {
        {},
        {omSaveEnumAsString},
        {omSupressSaveDefVal, omEliminateFieldPrefixF},
    };
    int n = 0;
    for (const TOTDMapperOptions &options : optionSets) {
        SCOPED_TRACE(n);
        // Each option set gets its own document, kinds0 to kinds2. The counter moves on after the
        // trace above has taken its value, so trace 0 belongs to kinds0.
        const TRequestResourceParam path{Coll, QStringLiteral("kinds%1").arg(n++)};
        auto filled = std::make_shared<TAllKinds>(path, *Db);
        filled->Fill();
        Db->InsertOrUpdateDocumentSynchronous(filled->SaveObjectToDocument(options));
        const IFirestoreDocumentsPtr read = Db->GetSynchronous(path);
        ASSERT_TRUE(read);
        ASSERT_EQ(read->Count(), 1);
        auto loaded = TFirestoreDocument::LoadFromDocument<TAllKinds>(read->Document(0), options);
        filled->ExpectSame(*loaded);
        EXPECT_TRUE(loaded->UpdateTime().isValid());

        // An object of defaults comes back as defaults, whether they were written or left out.
        auto blank = std::make_shared<TAllKinds>(path, *Db);
        Db->InsertOrUpdateDocumentSynchronous(blank->SaveObjectToDocument(options));
        auto target = std::make_shared<TAllKinds>();
        // Filled beforehand, so defaults can only come from the load. With omSupressSaveDefVal
        // this means that a field absent from the document must reset its member.
        target->Fill();
        target->LoadObjectFromDocument(Db->GetSynchronous(path)->Document(0), options);
        blank->ExpectSame(*target);
    }
}

// The synchronisation's way: the mapped document and the server time of "Updated" in one commit,
// then loaded from a query result.
TEST_F(FirestoreEmulator, MappedDocumentThroughCommitAndQuery)
{
    auto doc = std::make_shared<TAllKinds>(
        TRequestResourceParam{Coll, TFirebaseHelpers::CreateAutoID(TFirebaseHelpers::FSPUSHID)}, *Db);
    doc->Fill();
    IFirestoreWriteTransactionPtr t = Db->BeginWriteTransaction();
    t->UpdateDoc(doc->SaveObjectToDocument({omSupressSaveDefVal}));
    // Names the same document as the update above, and a commit applies both writes or neither.
    t->TransformDoc(doc->DocumentName(true), TFirestoreDocTransform::Create()->SetServerTime("Updated"));
    Db->CommitWriteTransactionSynchronous(t);

    const IFirestoreDocumentsPtr found = Db->RunQuerySynchronous(TStructuredQuery::CreateForCollection(Coll));
    ASSERT_EQ(found->Count(), 1);
    auto loaded = TFirestoreDocument::LoadFromDocument<TAllKinds>(found->Document(0), {});
    doc->ExpectSame(*loaded);
    // "Updated" is no mapped member of TAllKinds, so it is checked through the field type in the
    // loaded document.
    EXPECT_EQ(loaded->FieldTypeByName("Updated"), fftTimeStamp);
}
