// The object-document mapper: the stored form of every field kind, the options, round trips
// through the JSON text, the refusals with their exact texts, and received enumeration values
// outside their range.
#include "base/DateTimeBase.h"
#include "cloud/client/Document.h"
#include "tests/cloud/client/FirestoreTestUtil.h"

#include "tests/support/TestSupport.h"

#include <QObject>
#include <gtest/gtest.h>

namespace {

// A fixed underlying type: the test of a stored value outside the names makes one.
enum TColor : int { clRed, clGreen, clBlue, clYellow };
// Without a fixed underlying type this enumeration may hold only values within the range of its
// names, which is all the sync test below gives it.
enum TSynchOp { soInsertJournal, soDeleteJournal, soInsertOrUpdateExpense };

} // namespace

// The specialization has to stand in the namespace of the template, which is why the unnamed
// namespace is closed above and opened again below. It must also come before the first class that
// maps a TColor, or the general template would be used there.
template <>
struct TMapperEnum<TColor> {
    // The position of a name is its stored number: clBlue is the third name and is stored as 2. A
    // new enumerator must therefore be added at the same place in the enumeration and in this
    // list. The static local gives callers one description that lives until the program ends.
    static const TMapperType *Type()
    {
        static const TMapperType t = TMapperType::Enumeration("TColor", {"clRed", "clGreen", "clBlue", "clYellow"});
        return &t;
    }
};

template <>
struct TMapperEnum<TSynchOp> {
    // The order of the names must follow the enumerators here as well; soInsertJournal comes first
    // and is thus the default that saving may leave out.
    static const TMapperType *Type()
    {
        static const TMapperType t =
            TMapperType::Enumeration("TSynchOp", {"soInsertJournal", "soDeleteJournal", "soInsertOrUpdateExpense"});
        return &t;
    }
};

namespace {

// The small record used both inside TOuter and as the element of a vector, so one type covers
// nesting and lists of records.
struct TInner {
    int A = 0;
    QString B;
    // Mapping a TInner member passes no description, so it has to come from the class itself
    // through this function. Being a static local, the table is built on first use and does not
    // depend on the initialization order of other statics.
    static const TMapperType *MapperType()
    {
        static const TMapperType t =
            TMapperType::Record("TInner", {MapRecordField("A", &TInner::A), MapRecordField("B", &TInner::B)});
        return &t;
    }
    // Used only by the tests: comparing vectors of TInner, and TOuter as a whole, needs it. A new
    // member must be added here too, or its loss in a round trip would go unnoticed.
    bool operator==(const TInner &o) const { return A == o.A && B == o.B; }
};

// A record that mixes a number, a record, a fixed array, a list, a time and a set. It has six
// fields, and that number matters: a received map with fewer is refused with "(expected: 6)".
struct TOuter {
    qint64 Id = 0;
    TInner Inner;
    // The braces set both elements to 0; without them a std::array of int would start with
    // indeterminate values.
    std::array<int, 2> Pair{};
    std::vector<TColor> Colors;
    TDateTime Stamp = 0;
    TMapperSet<TColor> Mix;
    static const TMapperType *MapperType()
    {
        // Stamp is the one field whose type is passed explicitly, and it ends up as a
        // timestampValue and not as a number. The order of the entries is the order of the stored
        // map.
        static const TMapperType t = TMapperType::Record(
            "TOuter", {MapRecordField("Id", &TOuter::Id), MapRecordField("Inner", &TOuter::Inner),
                       MapRecordField("Pair", &TOuter::Pair), MapRecordField("Colors", &TOuter::Colors),
                       MapRecordField("Stamp", &TOuter::Stamp, TMapperType::DateTime()),
                       MapRecordField("Mix", &TOuter::Mix)});
        return &t;
    }
    bool operator==(const TOuter &o) const
    {
        return Id == o.Id && Inner == o.Inner && Pair == o.Pair && Colors == o.Colors && Stamp == o.Stamp && Mix == o.Mix;
    }
};

// A record with a member the mapper refuses.
struct TBadRecord {
    // A is a supported member in front of the refused one, so the tests show that the message
    // names V and not simply the first member.
    int A = 0;
    QVariant V;
    static const TMapperType *MapperType()
    {
        static const TMapperType t =
            TMapperType::Record("TBadRecord", {MapRecordField("A", &TBadRecord::A), MapRecordField("V", &TBadRecord::V)});
        return &t;
    }
};

// One member of every kind; each test maps the members it needs with a table of its own.
class TProbe : public TFirestoreDocument {
public:
    // The path {"c", "d"} and the project "p" give the name
    // "projects/p/databases/(default)/documents/c/d" seen in the expected texts. The table is kept
    // as a pointer and not copied, so it must outlive the probe; the tests use static tables or
    // declare a local one before the object.
    explicit TProbe(const TMapperClass *Table = nullptr) : TFirestoreDocument({"c", "d"}, "p"), fTable(Table) {}

    // The member whose name carries the prefix "f", for the option that removes it: stored as
    // "fCount" without the option and as "Count" with it.
    int fCount = 0;
    qint64 Big = 0;
    bool Flag = false;
    TColor Color = clRed;
    TMapperSet<TColor> Colors;
    double Ratio = 0;
    float Small = 0;
    long double Wide = 0;
    TDateTime Stamp = 0;
    // Not part of AllKinds and not compared by ExpectSameMappedValues; the UTC test maps it with a
    // table of its own.
    QDateTime Utc;
    QString Text;
    std::string Ansi;
    QChar Letter;
    char AnsiLetter = 0;
    std::array<int, 6> Six{};
    std::vector<QString> Words;
    TOuter Rec;
    std::vector<TInner> Recs;
    // Grid, Variants, Objects, Bad, Object, Variant and Interface serve the refusal tests. They
    // must stay out of AllKinds, since one of them would make every save with that table throw.
    std::array<std::array<int, 2>, 2> Grid{};
    std::vector<QVariant> Variants;
    std::array<QObject *, 2> Objects{};
    TBadRecord Bad;
    QObject *Object = nullptr;
    QVariant Variant;
    std::shared_ptr<IFirestoreDocument> Interface;
    // Pointer, Callback and Procedure are the opposite case: a table may list them, and saving
    // passes over them without a refusal.
    void *Pointer = nullptr;
    std::function<void()> Callback;
    void (*Procedure)() = nullptr;

    // Public and not const, so that a test can fill an object under one table and then load it
    // under another.
    const TMapperClass *fTable;

protected:
    // The link between a probe and the mapper: saving and loading ask the object for its table
    // here, so the same class can show any selection of its members.
    const TMapperClass *MapperClass() const override { return fTable; }
};

// Every storable kind, in declared order, with all four visibilities.
const TMapperClass &AllKinds()
{
    // The visibilities are plain entries of the table and have nothing to do with C++ access: all
    // these members are public in TProbe. The order given here is the order of the stored fields,
    // and several tests compare it exactly.
    static const TMapperClass c{"TProbe",
                                nullptr,
                                {
                                    MapField("fCount", mvPrivate, &TProbe::fCount),
                                    MapField("Big", mvProtected, &TProbe::Big),
                                    MapField("Flag", mvPublic, &TProbe::Flag),
                                    MapField("Color", mvPublished, &TProbe::Color),
                                    MapField("Colors", mvPublic, &TProbe::Colors),
                                    MapField("Ratio", mvPublic, &TProbe::Ratio),
                                    MapField("Small", mvPublic, &TProbe::Small),
                                    MapField("Wide", mvPublic, &TProbe::Wide),
                                    MapField("Stamp", mvPublic, &TProbe::Stamp, TMapperType::DateTime()),
                                    MapField("Text", mvPublic, &TProbe::Text),
                                    MapField("Ansi", mvPublic, &TProbe::Ansi),
                                    MapField("Letter", mvPublic, &TProbe::Letter),
                                    MapField("AnsiLetter", mvPublic, &TProbe::AnsiLetter),
                                    MapField("Six", mvPublic, &TProbe::Six),
                                    MapField("Words", mvPublic, &TProbe::Words),
                                    MapField("Rec", mvPublic, &TProbe::Rec),
                                    MapField("Recs", mvPublic, &TProbe::Recs),
                                    MapField("Pointer", mvPublic, &TProbe::Pointer),
                                    MapField("Callback", mvPublic, &TProbe::Callback),
                                    MapField("Procedure", mvPublic, &TProbe::Procedure),
                                }};
    return c;
}

// QDateTime takes the date and time as local time of the current zone. A test that expects certain
// UTC texts must therefore set its TZoneGuard before it calls this function or Fill.
TDateTime Local(int y, int mo, int d, int h, int mi, int s, int ms = 0)
{
    return QtToDateTime(QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms)));
}

// Gives every stored member of AllKinds a value that differs from its default, so a field that
// gets lost on the way cannot be mistaken for one that arrived.
void Fill(TProbe &p)
{
    p.fCount = -17;
    // The amount is 2^53 + 1, the first whole number a double cannot hold. If the value went
    // through a double anywhere, it would come back ending in 992.
    p.Big = Q_INT64_C(-9007199254740993);
    p.Flag = true;
    p.Color = clBlue;
    p.Colors = {clRed, clYellow};
    // 0.1 has no exact binary form, so the exact comparison after a round trip shows that the
    // written text leads back to the same double. The next two values are exact in a double and
    // lose nothing when a float or a long double is stored as one.
    p.Ratio = 0.1;
    p.Small = 1.5f;
    p.Wide = 25000.0L;
    p.Stamp = Local(2025, 3, 12, 10, 15, 30, 250);
    p.Text = QString::fromUtf8("Grüezi \"mitenand\"\n");
    // Bytes of Windows-1252: E4 is "ä" and 80 is the euro sign. A hex escape takes every hex digit
    // that follows, so the letter after such an escape must not be one; "m" and the blank are
    // fine.
    p.Ansi = "Pr\xE4mie \x80 5";
    p.Letter = QChar(0x00E9);
    p.AnsiLetter = '\x80';
    // Contains both ends of the int range. The smallest value is written as a subtraction because
    // 2147483648 by itself does not fit an int.
    p.Six = {45000, 85000, 0, -1, 2147483647, -2147483647 - 1};
    // The empty text stands in the middle: it must keep its place and not be dropped from the
    // list.
    p.Words = {"a", "", QString::fromUtf8("ö")};
    p.Rec.Id = 7;
    p.Rec.Inner = {3, "in"};
    p.Rec.Pair = {1, 2};
    // Deliberately not in ascending order: a list keeps its order and is stored as 1, 0, whereas a
    // set comes out sorted by value.
    p.Rec.Colors = {clGreen, clRed};
    p.Rec.Stamp = Local(2024, 12, 31, 23, 59, 59);
    p.Rec.Mix = {clBlue};
    p.Recs = {{1, "x"}, {2, "y"}};
}

// Compares the 17 members that AllKinds stores, floating point values and times included, without
// any tolerance. The pointer and the two callbacks are missing because they are not stored. A new
// entry in AllKinds needs a line here.
void ExpectSameMappedValues(const TProbe &a, const TProbe &b)
{
    EXPECT_EQ(a.fCount, b.fCount);
    EXPECT_EQ(a.Big, b.Big);
    EXPECT_EQ(a.Flag, b.Flag);
    EXPECT_EQ(a.Color, b.Color);
    EXPECT_TRUE(a.Colors == b.Colors);
    EXPECT_EQ(a.Ratio, b.Ratio);
    EXPECT_EQ(a.Small, b.Small);
    EXPECT_EQ(a.Wide, b.Wide);
    EXPECT_EQ(a.Stamp, b.Stamp);
    EXPECT_EQ(a.Text, b.Text);
    EXPECT_EQ(a.Ansi, b.Ansi);
    EXPECT_EQ(a.Letter, b.Letter);
    EXPECT_EQ(a.AnsiLetter, b.AnsiLetter);
    EXPECT_EQ(a.Six, b.Six);
    EXPECT_EQ(a.Words, b.Words);
    EXPECT_TRUE(a.Rec == b.Rec);
    EXPECT_TRUE(a.Recs == b.Recs);
}

// Saves the object, sends the document through its JSON text and loads a new object from it.
std::shared_ptr<TProbe> RoundTrip(TProbe &source, const TMapperClass &table, TOTDMapperOptions options)
{
    // Both directions must use the same options: a name cannot be read as a number, and a field
    // stored as "Count" is not found under "fCount". Parsing the text builds a new JSON tree, so
    // the loaded object shares nothing with the source.
    const IFirestoreDocumentPtr saved = source.SaveObjectToDocument(options);
    const IFirestoreDocumentPtr received = TFirestoreDocument::CreateFromJSONObj(TJSON::parse(JSONText(saved->AsJSON())));
    auto loaded = std::make_shared<TProbe>(&table);
    loaded->LoadObjectFromDocument(received, options);
    return loaded;
}

// ---------------------------------------------------------------- stored form

TEST(DocumentMapper, StoredFormOfEveryKind)
{
    // Fixes the zone so that the expected UTC texts do not depend on the machine. Zurich is one
    // hour ahead in March, which turns 10:15:30.250 into 09:15:30.250Z.
    TZoneGuard zone("Europe/Zurich");
    TProbe p(&AllKinds());
    Fill(p);
    const IFirestoreDocumentPtr doc = p.SaveObjectToDocument({});
    // The whole text is compared, so names, order and number formats are all fixed. A bool is
    // stored like an enumeration, true as 1; a set is a text of its numbers, {clRed, clYellow} as
    // "0,3"; characters outside ASCII are escaped.
    EXPECT_EQ(JSONText(doc->AsJSON()),
              R"({"name":"projects/p/databases/(default)/documents/c/d","fields":{)"
              R"("fCount":{"integerValue":-17},)"
              R"("Big":{"integerValue":-9007199254740993},)"
              R"("Flag":{"integerValue":1},)"
              R"("Color":{"integerValue":2},)"
              R"("Colors":{"stringValue":"0,3"},)"
              R"("Ratio":{"doubleValue":0.1},)"
              R"("Small":{"doubleValue":1.5},)"
              R"("Wide":{"doubleValue":25000.0},)"
              R"("Stamp":{"timestampValue":"2025-03-12T09:15:30.250Z"},)"
              R"("Text":{"stringValue":"Gr\u00fcezi \"mitenand\"\n"},)"
              R"("Ansi":{"stringValue":"Pr\u00e4mie \u20ac 5"},)"
              R"("Letter":{"stringValue":"\u00e9"},)"
              R"("AnsiLetter":{"stringValue":"\u20ac"},)"
              R"("Six":{"arrayValue":{"values":[{"integerValue":45000},{"integerValue":85000},{"integerValue":0},{"integerValue":-1},{"integerValue":2147483647},{"integerValue":-2147483648}]}},)"
              R"("Words":{"arrayValue":{"values":[{"stringValue":"a"},{"stringValue":""},{"stringValue":"\u00f6"}]}},)"
              R"("Rec":{"mapValue":{"fields":{"Id":{"integerValue":7},"Inner":{"mapValue":{"fields":{"A":{"integerValue":3},"B":{"stringValue":"in"}}}},)"
              R"("Pair":{"arrayValue":{"values":[{"integerValue":1},{"integerValue":2}]}},)"
              R"("Colors":{"arrayValue":{"values":[{"integerValue":1},{"integerValue":0}]}},)"
              R"("Stamp":{"timestampValue":"2024-12-31T22:59:59.000Z"},"Mix":{"stringValue":"2"}}}},)"
              R"("Recs":{"arrayValue":{"values":[{"mapValue":{"fields":{"A":{"integerValue":1},"B":{"stringValue":"x"}}}},{"mapValue":{"fields":{"A":{"integerValue":2},"B":{"stringValue":"y"}}}}]}})"
              R"(}})");
}

TEST(DocumentMapper, EnumerationsAndSetsByName)
{
    TProbe p(&AllKinds());
    Fill(p);
    const IFirestoreDocumentPtr doc = p.SaveObjectToDocument({omSaveEnumAsString});
    // The option reaches bool as well, since the mapper treats it as an enumeration with the names
    // False and True.
    EXPECT_EQ(doc->FieldByName("Flag")->dump(), R"({"stringValue":"True"})");
    EXPECT_EQ(doc->FieldByName("Color")->dump(), R"({"stringValue":"clBlue"})");
    EXPECT_EQ(doc->FieldByName("Colors")->dump(), R"({"stringValue":"clRed,clYellow"})");
}

TEST(DocumentMapper, SyncDocumentShape)
{
    // The layout of the program's sync document: protected texts never stored, defaults left out.
    struct TSyncShape : TFirestoreDocument {
        // Four path parts make a document in a subcollection: ID1 in syncs, below the document
        // -acc in licenses.
        TSyncShape() : TFirestoreDocument({"licenses", "-acc", "syncs", "ID1"}, "proj") {}
        std::array<QString, 5> PS;
        TDateTime Updated = 0;
        QString Created, DBID, Instance;
        TSynchOp SynchOp = soInsertJournal;
        QString PersSID, CostSID, CatSID;
        std::array<int, 6> PI{};
        long double PF = 0;
        QString Blob;
        // A local struct cannot have static data members, so the table lives as a static local
        // inside the function and is shared by all instances.
        const TMapperClass *MapperClass() const override
        {
            static const TMapperClass c{"TSyncDoc",
                                        nullptr,
                                        {MapField("PS", mvProtected, &TSyncShape::PS),
                                         MapField("Updated", mvPublic, &TSyncShape::Updated, TMapperType::DateTime()),
                                         MapField("Created", mvPublic, &TSyncShape::Created),
                                         MapField("DBID", mvPublic, &TSyncShape::DBID),
                                         MapField("Instance", mvPublic, &TSyncShape::Instance),
                                         MapField("SynchOp", mvPublic, &TSyncShape::SynchOp),
                                         MapField("PersSID", mvPublic, &TSyncShape::PersSID),
                                         MapField("CostSID", mvPublic, &TSyncShape::CostSID),
                                         MapField("CatSID", mvPublic, &TSyncShape::CatSID),
                                         MapField("PI", mvPublic, &TSyncShape::PI),
                                         MapField("PF", mvPublic, &TSyncShape::PF),
                                         MapField("Blob", mvPublic, &TSyncShape::Blob)}};
            return &c;
        }
    };
    TZoneGuard zone("Europe/Zurich");
    auto doc = std::make_shared<TSyncShape>();
    // The protected member gets a value that would be noticed: "secret" must not appear in the
    // expected text below.
    doc->PS = {"secret", "", "", "", ""};
    doc->Updated = Local(2025, 7, 1, 8, 30, 0);
    doc->Created = "uid1";
    doc->DBID = "db==";
    doc->Instance = "0123abcd";
    doc->PersSID = "P1";
    doc->CostSID = "C1";
    doc->PI = {45000, 85000, 100000, 0, 0, 0};
    doc->Blob = "Text";
    // Two reasons to leave a field out come together here: PS is skipped for its visibility, while
    // SynchOp, CatSID and PF are skipped because they hold their defaults. PI is written in full,
    // its trailing zeros included, because fixed arrays are exempt from the second rule.
    const TOTDMapperOptions save{omSupressSaveDefVal, omSupressSaveProtectedFields};
    const IFirestoreDocumentPtr stored = doc->SaveObjectToDocument(save);
    EXPECT_EQ(JSONText(stored->AsJSON()),
              R"({"name":"projects/proj/databases/(default)/documents/licenses/-acc/syncs/ID1","fields":{)"
              R"("Updated":{"timestampValue":"2025-07-01T06:30:00.000Z"},"Created":{"stringValue":"uid1"},)"
              R"("DBID":{"stringValue":"db=="},"Instance":{"stringValue":"0123abcd"},)"
              R"("PersSID":{"stringValue":"P1"},"CostSID":{"stringValue":"C1"},)"
              R"("PI":{"arrayValue":{"values":[{"integerValue":45000},{"integerValue":85000},{"integerValue":100000},{"integerValue":0},{"integerValue":0},{"integerValue":0}]}},)"
              R"("Blob":{"stringValue":"Text"}}})");

    // The receiver reads the left-out fields as their defaults.
    auto back = std::make_shared<TSyncShape>();
    // SynchOp and PF start with other values, so the checks below prove that a missing field
    // resets the member and does not merely leave it alone.
    back->SynchOp = soInsertOrUpdateExpense;
    back->PF = 3;
    // The receiver needs the protected option too. PS is a fixed array without a field in the
    // document, and loading it would be refused because 0 received elements do not fit 5.
    back->LoadObjectFromDocument(stored, {omSupressSaveProtectedFields});
    EXPECT_EQ(back->SynchOp, soInsertJournal);
    EXPECT_EQ(back->PF, 0);
    EXPECT_EQ(back->CatSID, "");
    EXPECT_EQ(back->Updated, doc->Updated);
    EXPECT_EQ(back->PI, doc->PI);
    // PS was skipped, so it still has the value from construction; the text of the sender never
    // reached the receiver.
    EXPECT_EQ(back->PS[0], "");
}

// ---------------------------------------------------------------- round trips

TEST(DocumentMapper, RoundTripEveryKindUnderEachOption)
{
    TZoneGuard zone("Europe/Zurich");
    // Each option that changes the stored form alone, then all three together, because they meet
    // in one field: fCount can lose its prefix and also be left out as a default.
    const TOTDMapperOptions optionSets[] = {
        {},
        {omSaveEnumAsString},
        {omSupressSaveDefVal},
        {omEliminateFieldPrefixF},
        {omSupressSaveDefVal, omEliminateFieldPrefixF, omSaveEnumAsString},
    };
    for (const TOTDMapperOptions &options : optionSets) {
        TProbe filled(&AllKinds());
        Fill(filled);
        auto loaded = RoundTrip(filled, AllKinds(), options);
        ExpectSameMappedValues(filled, *loaded);

        // Default values come back as defaults whether they were written or left out.
        TProbe blank(&AllKinds());
        // Filled first, so every default has to overwrite a value. With an empty target, a load
        // that did nothing would pass as well.
        auto target = std::make_shared<TProbe>(&AllKinds());
        Fill(*target);
        const IFirestoreDocumentPtr saved = blank.SaveObjectToDocument(options);
        target->LoadObjectFromDocument(TFirestoreDocument::CreateFromJSONObj(TJSON::parse(JSONText(saved->AsJSON()))),
                                       options);
        // Static arrays and records are always written, so they load back too.
        ExpectSameMappedValues(blank, *target);
    }
}

TEST(DocumentMapper, SaveWritesIntoTheObjectAndReturnsACopy)
{
    auto p = std::make_shared<TProbe>(&AllKinds());
    p->fCount = 3;
    const IFirestoreDocumentPtr copy = p->SaveObjectToDocument({omSupressSaveDefVal});
    // Saving leaves the fields in the object itself, so they can be read from it directly
    // afterwards.
    EXPECT_EQ(p->GetIntegerValue("fCount"), 3);
    EXPECT_NE(copy.get(), p.get());
    // Changing the field in the object must not reach the document returned before: the copy keeps
    // 3 while the object now holds 4.
    p->AddOrUpdateField("fCount", TFirestoreValue::SetInteger(4));
    EXPECT_EQ(copy->GetIntegerValue("fCount"), 3);
}

// ---------------------------------------------------------------- options

TEST(DocumentMapper, DefaultValuesAndPrefix)
{
    static const TMapperClass counter{"TCounter", nullptr, {MapField("fCount", mvPrivate, &TProbe::fCount)}};
    TProbe p(&counter);
    p.fCount = 0;
    // With its only field left out, the document has no "fields" entry at all, not an empty one.
    EXPECT_EQ(JSONText(p.SaveObjectToDocument({omSupressSaveDefVal, omEliminateFieldPrefixF})->AsJSON()),
              R"({"name":"projects/p/databases/(default)/documents/c/d"})");
    p.fCount = 5;
    // The same object is saved a second time. 5 is no default, so the field appears now, and under
    // "Count" since the prefix is removed.
    EXPECT_EQ(JSONText(p.SaveObjectToDocument({omSupressSaveDefVal, omEliminateFieldPrefixF})->AsJSON()),
              R"({"name":"projects/p/databases/(default)/documents/c/d","fields":{"Count":{"integerValue":5}}})");

    // Which defaults are left out: arrays and records never are, enumerations by name neither.
    TProbe blank(&AllKinds());
    EXPECT_EQ(blank.SaveObjectToDocument({omSupressSaveDefVal})->AllFields(),
              QStringList({"Six", "Words", "Rec", "Recs"}));
    // A new probe, because the save above has already written its fields into the first one. Flag
    // and Color join the list under the name option although they hold their defaults; the empty
    // set Colors is still left out.
    TProbe named(&AllKinds());
    EXPECT_EQ(named.SaveObjectToDocument({omSupressSaveDefVal, omSaveEnumAsString})->AllFields(),
              QStringList({"Flag", "Color", "Six", "Words", "Rec", "Recs"}));
    EXPECT_EQ(named.GetStringValue("Flag"), "False");
    EXPECT_EQ(named.GetStringValue("Color"), "clRed");
}

TEST(DocumentMapper, VisibilityOptionsApplyToSaveAndLoad)
{
    // Pairs an option with the one field of the table below that it must skip.
    struct Case {
        TOTDMapperOption Option;
        const char *Skipped;
    };
    const Case cases[] = {
        {omSupressSavePrivateFields, "fCount"},
        {omSupressSaveProtectedFields, "Big"},
        {omSupressSavePublicFields, "Flag"},
        {omSupressSavePublishedFields, "Color"},
    };
    // One field for each visibility, so each option has to remove exactly one and leave the other
    // three.
    static const TMapperClass four{"TFour",
                                   nullptr,
                                   {MapField("fCount", mvPrivate, &TProbe::fCount), MapField("Big", mvProtected, &TProbe::Big),
                                    MapField("Flag", mvPublic, &TProbe::Flag),
                                    MapField("Color", mvPublished, &TProbe::Color)}};
    for (const Case &c : cases) {
        TProbe p(&four);
        Fill(p);
        const QStringList saved = p.SaveObjectToDocument({c.Option})->AllFields();
        // Built from the full list by removing one name, so the order of the remaining fields is
        // checked as well.
        QStringList expected{"fCount", "Big", "Flag", "Color"};
        expected.removeOne(c.Skipped);
        EXPECT_EQ(saved, expected) << c.Skipped;

        // Loading leaves a field of that visibility alone, even when the document has it.
        TProbe source(&four);
        Fill(source);
        // Saved without options, so the document holds all four fields and only the option on
        // loading can keep one out.
        const IFirestoreDocumentPtr doc = source.SaveObjectToDocument({});
        auto target = std::make_shared<TProbe>(&four);
        target->LoadObjectFromDocument(doc, {c.Option});
        const QString skipped = c.Skipped;
        // The target is new, so a skipped member shows its initial value: 0 for fCount and Big,
        // false for Flag, clRed for Color. The others must have the values set by Fill.
        EXPECT_EQ(target->fCount, skipped == "fCount" ? 0 : -17);
        EXPECT_EQ(target->Big, skipped == "Big" ? 0 : source.Big);
        EXPECT_EQ(target->Flag, skipped == "Flag" ? false : true);
        EXPECT_EQ(target->Color, skipped == "Color" ? clRed : clBlue);
    }
}

TEST(DocumentMapper, TimeStampIsUtcAndLoadsAsLocalTime)
{
    TZoneGuard zone("Europe/Zurich");
    static const TMapperClass stamp{"TStamp", nullptr, {MapField("Stamp", mvPublic, &TProbe::Stamp, TMapperType::DateTime())}};
    struct Case {
        QDateTime Local;
        const char *Utc;
    };
    // One case in winter and one in summer. In January Zurich is one hour ahead, so half past
    // midnight falls on the previous day in UTC; in July it is two hours ahead, and 5 milliseconds
    // are written with three digits as .005.
    const Case cases[] = {
        {QDateTime(QDate(2025, 1, 15), QTime(0, 30, 0)), "2025-01-14T23:30:00.000Z"},
        {QDateTime(QDate(2025, 7, 1), QTime(14, 0, 0, 5)), "2025-07-01T12:00:00.005Z"},
    };
    for (const Case &c : cases) {
        TProbe p(&stamp);
        p.Stamp = QtToDateTime(c.Local);
        const IFirestoreDocumentPtr doc = p.SaveObjectToDocument({});
        EXPECT_EQ(doc->FieldByName("Stamp")->at("timestampValue").get<std::string>(), c.Utc);
        auto back = std::make_shared<TProbe>(&stamp);
        back->LoadObjectFromDocument(doc, {});
        // Compared as a QDateTime, that is after converting back, so the test covers the whole way
        // from local time to UTC and back.
        EXPECT_EQ(DateTimeToQt(back->Stamp), c.Local);
    }
}

// A QDateTime member stays in UTC both ways: the hour the clocks go back, which local time
// cannot tell apart, keeps its two instants; a null one is a default.
TEST(DocumentMapper, UtcDateTimeIsStoredAndLoadedWithoutLocalTime)
{
    TZoneGuard zone("Europe/Zurich");
    static const TMapperClass utc{"TUtc", nullptr, {MapField("Utc", mvPublic, &TProbe::Utc)}};
    // The first two instants both read 02:30 in Zurich, once before and once after the clocks go
    // back, so a way through local time would merge them. The third lies half an hour after the
    // clocks go forward and carries milliseconds.
    const char *texts[] = {"2025-10-26T00:30:00.000Z", "2025-10-26T01:30:00.000Z", "2025-03-30T01:30:00.125Z"};
    for (const char *text : texts) {
        TProbe p(&utc);
        // The "Z" at the end makes fromString return a time in UTC; the parsed value must be valid
        // before it can serve as the expected one.
        p.Utc = QDateTime::fromString(QString::fromLatin1(text), Qt::ISODateWithMs);
        ASSERT_TRUE(p.Utc.isValid()) << text;
        const IFirestoreDocumentPtr doc = p.SaveObjectToDocument({omSupressSaveDefVal});
        EXPECT_EQ(doc->FieldByName("Utc")->at("timestampValue").get<std::string>(), text);
        auto back = std::make_shared<TProbe>(&utc);
        back->LoadObjectFromDocument(doc, {});
        EXPECT_EQ(back->Utc, p.Utc) << text;
        // Needs a check of its own: QDateTime compares instants, so a value converted to local
        // time would pass the comparison above.
        EXPECT_EQ(back->Utc.timeSpec(), Qt::UTC) << text;
    }
    TProbe blank(&utc);
    EXPECT_EQ(blank.SaveObjectToDocument({omSupressSaveDefVal})->FieldByName("Utc"), nullptr);
    auto loaded = std::make_shared<TProbe>(&utc);
    // Starts with a valid time so that the missing field has something to reset; afterwards the
    // member must be null again.
    loaded->Utc = QDateTime::currentDateTimeUtc();
    loaded->LoadObjectFromDocument(TFirestoreDocument::CreateFromJSONObj(J(R"({"name": "n/x", "fields": {}})")), {});
    EXPECT_FALSE(loaded->Utc.isValid());
}

TEST(DocumentMapper, SetTextsOnLoad)
{
    static const TMapperClass set{"TSet", nullptr, {MapField("Colors", mvPublic, &TProbe::Colors)}};
    struct Case {
        const char *Text;
        bool ByName;
        std::vector<TColor> Members;
    };
    // Order and repetition in the text do not matter, since "3,1,3" gives the set of 1 and 3.
    // Names are compared without regard to case. Parts that cannot be used do not make the load
    // fail, unlike a single enumeration value out of range, which is refused.
    const Case cases[] = {
        {"0,3", false, {clRed, clYellow}},
        {"3,1,3", false, {clGreen, clYellow}},
        {"x,2", false, {clRed, clBlue}},      // a part that is no number counts as 0
        {"2,300,9", false, {clBlue}},         // numbers outside the member type are left out
        {"", false, {}},
        {"clred,CLBLUE", true, {clRed, clBlue}},
        {"clGreen,clPurple", true, {clGreen}},  // unknown names are left out
    };
    for (const Case &c : cases) {
        // The text is put into the JSON as it is, so a new case must not contain quotes or
        // backslashes without escaping them for JSON.
        auto doc = TFirestoreDocument::CreateFromJSONObj(
            J(("{\"name\": \"n/x\", \"fields\": {\"Colors\": {\"stringValue\": \"" + std::string(c.Text) + "\"}}}").c_str()));
        auto p = std::make_shared<TProbe>(&set);
        // All four members are set beforehand, so a load that only added members and did not clear
        // the set first would fail in every case.
        p->Colors = {clGreen, clBlue, clYellow, clRed};
        p->LoadObjectFromDocument(doc, c.ByName ? TOTDMapperOptions{omSaveEnumAsString} : TOTDMapperOptions{});
        TMapperSet<TColor> expected;
        for (TColor m : c.Members)
            expected.Include(m);
        EXPECT_TRUE(p->Colors == expected) << c.Text;
    }
}

TEST(DocumentMapper, MissingFieldsLoadAsDefaults)
{
    auto p = std::make_shared<TProbe>(&AllKinds());
    Fill(*p);
    // The static array has no default: without its field the load is refused (see below).
    static const TMapperClass noArray = [] {
        TMapperClass c = AllKinds();
        c.Fields.erase(std::remove_if(c.Fields.begin(), c.Fields.end(),
                                      [](const TMapperField &f) { return f.Name == "Six" || f.Name == "Rec"; }),
                       c.Fields.end());
        return c;
    }();
    // Swapped only after Fill, so every member that remains in the table has to be reset by the
    // load and not by construction.
    p->fTable = &noArray;
    p->LoadObjectFromDocument(TFirestoreDocument::CreateFromJSONObj(J(R"({"name": "n/x", "fields": {}})")), {});
    TProbe blank(&noArray);
    // Six and Rec are outside the table and still hold the values from Fill. Copying them makes
    // them equal, so that the common comparison judges only the mapped members.
    blank.Six = p->Six;
    blank.Rec = p->Rec;
    ExpectSameMappedValues(blank, *p);
}

TEST(DocumentMapper, AncestorFieldsFollowTheClassOwn)
{
    static const TMapperClass parent{"TParent", nullptr, {MapField("Text", mvPublic, &TProbe::Text)}};
    // The child refers to its parent by address, so both tables are static and the parent is
    // declared first.
    static const TMapperClass child{"TChild", &parent, {MapField("Big", mvPublic, &TProbe::Big)}};
    TProbe p(&child);
    p.Text = "t";
    p.Big = 2;
    // This save also puts the fields into p, and the Clone below relies on that: without it the
    // clone would carry neither Big nor Text.
    EXPECT_EQ(p.SaveObjectToDocument({})->AllFields(), QStringList({"Big", "Text"}));
    auto back = std::make_shared<TProbe>(&child);
    back->LoadObjectFromDocument(p.Clone(), {});
    EXPECT_EQ(back->Text, "t");
    EXPECT_EQ(back->Big, 2);
}

TEST(DocumentMapper, AnsiTextsUseWindows1252)
{
    // The first three bytes lie between 80 and 9F, where Windows-1252 differs from Latin-1; "ä"
    // and "ÿ" are the same in both. Treating the text as Latin-1 would therefore fail on the first
    // three.
    EXPECT_EQ(AnsiToUnicode("\x80\x8A\x9F\xE4\xFF"), QString::fromUtf8("€ŠŸäÿ"));
    EXPECT_EQ(UnicodeToAnsi(QString::fromUtf8("€ŠŸäÿ")), "\x80\x8A\x9F\xE4\xFF");
    // Characters the code page lacks become "?".
    EXPECT_EQ(UnicodeToAnsi(QString::fromUtf8("a\u03A9b")), "a?b");
    // Every byte except 0 must survive the way to Unicode and back, including the five to which
    // Windows-1252 assigns no character.
    std::string all;
    for (int b = 1; b < 256; ++b)
        all.push_back(char(b));
    EXPECT_EQ(UnicodeToAnsi(AnsiToUnicode(all)), all);
}

// ---------------------------------------------------------------- refusals

TEST(DocumentMapper, UnsupportedFieldTypesOnSave)
{
    struct Case {
        TMapperField Field;
        const char *Message;
    };
    // A field with a name but no type, as the mapper would meet for a member it cannot describe;
    // it has a message of its own.
    TMapperField untyped;
    untyped.Name = "Raw";
    // The message depends on where the type is met: directly in the field, as element of a vector
    // (DynArrToFSArr), as element of a fixed array (ArrayToFSArr) or in a record (MapToFSMap),
    // which names only the member. Grid has a separate text because Firestore allows no array
    // directly inside another.
    const Case cases[] = {
        {MapField("Object", mvPublic, &TProbe::Object), "Object: Type tkClass not yet supported in TFirestoreDocument.SaveObjectToDocument"},
        {MapField("Variant", mvPublic, &TProbe::Variant), "Variant: Type tkVariant not yet supported in TFirestoreDocument.SaveObjectToDocument"},
        {MapField("Interface", mvPublic, &TProbe::Interface), "Interface: Type tkInterface not yet supported in TFirestoreDocument.SaveObjectToDocument"},
        {untyped, "Raw: Fieldtype not accessible in TFirestoreDocument.SaveObjectToDocument"},
        {MapField("Grid", mvPublic, &TProbe::Grid), "Grid: array of array not supported by Firestore"},
        {MapField("Variants", mvPublic, &TProbe::Variants), "Variants: array type tkVariant not yet supported in TFirestoreDocument.DynArrToFSArr"},
        {MapField("Objects", mvPublic, &TProbe::Objects), "Objects: array type tkClass not yet supported in TFirestoreDocument.ArrayToFSArr"},
        {MapField("Bad", mvPublic, &TProbe::Bad), "V: record sub type tkVariant not yet supported in TFirestoreDocument.MapToFSMap"},
    };
    for (const Case &c : cases) {
        // Declared before the probe, which only points to it, so the table is still there when the
        // probe is destroyed.
        const TMapperClass table{"TBad", nullptr, {c.Field}};
        TProbe p(&table);
        EXPECT_EQ(MessageOf<EFirestoreDocument>([&] { p.SaveObjectToDocument({}); }), c.Message);
    }
}

TEST(DocumentMapper, UnsupportedFieldTypesOnLoad)
{
    struct Case {
        TMapperField Field;
        const char *Fields;
        const char *Message;
    };
    TMapperField untyped;
    untyped.Name = "Raw";
    // Each document is right up to the point under test. Grid receives two elements for its two
    // places, so the count fits and the element type is refused; Bad receives both members, so the
    // number of fields fits and V is reached. Object is refused even without a field, and a
    // missing array counts as 0 elements.
    const Case cases[] = {
        {MapField("Object", mvPublic, &TProbe::Object), "{}", "Object: Type tkClass not yet supported in TFirestoreDocument.LoadObjectFromDoc"},
        {MapField("fCount", mvPrivate, &TProbe::fCount), R"({"fCount": {"integerValue": "12a"}})", "fCount: integerValue is not a whole number"},
        {untyped, "{}", "Raw: Fieldtype not accessible in TFirestoreDocument.LoadObjectFromDoc"},
        {MapField("Six", mvPublic, &TProbe::Six),
         R"({"Six": {"arrayValue": {"values": [{"integerValue": "1"}, {"integerValue": "2"}, {"integerValue": "3"}, {"integerValue": "4"}, {"integerValue": "5"}]}}})",
         "Number of received array elements 5 does not fit to document 6"},
        {MapField("Six", mvPublic, &TProbe::Six), "{}", "Number of received array elements 0 does not fit to document 6"},
        {MapField("Grid", mvPublic, &TProbe::Grid),
         R"({"Grid": {"arrayValue": {"values": [{"integerValue": "1"}, {"integerValue": "2"}]}}})",
         "Grid: array type tkArray not yet supported in TFirestoreDocument.ArrayToVal"},
        {MapField("Variants", mvPublic, &TProbe::Variants), R"({"Variants": {"arrayValue": {}}})",
         "Variants: dyn-array type tkVariant not yet supported in TFirestoreDocument.DynArrayToVal"},
        {MapField("Rec", mvPublic, &TProbe::Rec),
         R"({"Rec": {"mapValue": {"fields": {"Id": {"integerValue": "1"}}}}})",
         "TFirestoreDocument.RecordToVal: record Rec to less fields in the Firestore 1, (expected: 6)"},
        {MapField("Rec", mvPublic, &TProbe::Rec), "{}",
         "TFirestoreDocument.RecordToVal: record Rec to less fields in the Firestore 0, (expected: 6)"},
        {MapField("Bad", mvPublic, &TProbe::Bad),
         R"({"Bad": {"mapValue": {"fields": {"A": {"integerValue": "1"}, "V": {"stringValue": "x"}}}}})",
         "Bad.V: record type tkVariant not yet supported in TFirestoreDocument.RecordToVal"},
    };
    for (const Case &c : cases) {
        const TMapperClass table{"TBad", nullptr, {c.Field}};
        auto p = std::make_shared<TProbe>(&table);
        // The whole numbers arrive here as texts such as "1", the form in which Firestore's REST
        // interface sends them, whereas saving writes plain numbers. Loading has to accept both.
        auto doc = TFirestoreDocument::CreateFromJSONObj(J((std::string(R"({"name": "n/x", "fields": )") + c.Fields + "}").c_str()));
        EXPECT_EQ(MessageOf<EFirestoreDocument>([&] { p->LoadObjectFromDocument(doc, {}); }), c.Message) << c.Fields;
    }
}

TEST(DocumentMapper, PointersAndCallbacksAreNotStored)
{
    TProbe p(&AllKinds());
    int x = 0;
    // Pointer and Callback are set, so they are seen to be skipped for their kind and not for
    // being empty; Procedure stays null.
    p.Pointer = &x;
    p.Callback = [] {};
    const QStringList fields = p.SaveObjectToDocument({})->AllFields();
    EXPECT_FALSE(fields.contains("Pointer"));
    EXPECT_FALSE(fields.contains("Callback"));
    EXPECT_FALSE(fields.contains("Procedure"));
    // Of the 20 entries in the table 17 must be there, so nothing else has been dropped along with
    // these three.
    EXPECT_EQ(fields.size(), int(AllKinds().Fields.size()) - 3);
}

TEST(DocumentMapper, InvalidEnumerationValueIsNotSaved)
{
    static const TMapperClass color{"TColorOnly", nullptr, {MapField("Color", mvPublic, &TProbe::Color)}};
    TProbe p(&color);
    // The cast is valid C++ only because TColor has a fixed underlying type. 9 lies outside the
    // four names, and the value has to be refused as a number just as by name, with the same text.
    p.Color = TColor(9);
    for (const TOTDMapperOptions &o : {TOTDMapperOptions{}, TOTDMapperOptions{omSaveEnumAsString}})
        EXPECT_EQ(MessageOf<EFirestoreDocument>([&] { p.SaveObjectToDocument(o); }),
                  "Color: Field value not accessible in TFirestoreDocument.EnumToI64");
}

TEST(DocumentMapper, ReceivedEnumerationOutsideRangeIsRefused)
{
    static const TMapperClass table{"TEnums",
                                    nullptr,
                                    {MapField("Color", mvPublic, &TProbe::Color), MapField("Flag", mvPublic, &TProbe::Flag),
                                     MapField("Rec", mvPublic, &TProbe::Rec)}};
    // A complete record with all six fields, since one with fewer would be refused before its
    // values are looked at. The mark "%s" stands where the elements of Colors go.
    const std::string rec =
        R"("Rec": {"mapValue": {"fields": {"Id": {"integerValue": "1"}, "Inner": {"mapValue": {"fields": {"A": {"integerValue": "1"}, "B": {"stringValue": ""}}}}, "Pair": {"arrayValue": {"values": [{"integerValue": "1"}, {"integerValue": "2"}]}}, "Colors": {"arrayValue": {"values": [%s]}}, "Stamp": {"nullValue": null}, "Mix": {"stringValue": ""}}}})";
    // Works on a copy, so the pattern can be used for each case. The mark is replaced as plain
    // text, two characters long, and must occur in the pattern.
    auto withColors = [&](const std::string &colors) {
        std::string r = rec;
        r.replace(r.find("%s"), 2, colors);
        return r;
    };
    struct Case {
        std::string Fields;
        bool ByName;
        const char *Message;
    };
    // The numbers lie just outside the range: TColor goes from 0 to 3, so 4 and -1 are refused,
    // and so is 2 for a bool. In the last case 1 is accepted and 7 is not, which shows that each
    // element is checked; the message names Colors without its record.
    const Case cases[] = {
        {R"({"Color": {"integerValue": "4"}, )" + withColors("") + "}", false,
         "Color: Enum value 4 out of range in TFirestoreDocument.LoadObjectFromDoc"},
        {R"({"Color": {"integerValue": "-1"}, )" + withColors("") + "}", false,
         "Color: Enum value -1 out of range in TFirestoreDocument.LoadObjectFromDoc"},
        {R"({"Flag": {"integerValue": "2"}, )" + withColors("") + "}", false,
         "Flag: Enum value 2 out of range in TFirestoreDocument.LoadObjectFromDoc"},
        {R"({"Color": {"stringValue": "clPurple"}, )" + withColors("") + "}", true,
         "Color: Enum value clPurple out of range in TFirestoreDocument.LoadObjectFromDoc"},
        {R"({"Flag": {"stringValue": "Yes"}, )" + withColors("") + "}", true,
         "Flag: Enum value Yes out of range in TFirestoreDocument.LoadObjectFromDoc"},
        {"{" + withColors(R"({"integerValue": "1"}, {"integerValue": "7"})") + "}", false,
         "Colors: Enum value 7 out of range in TFirestoreDocument.DynArrayToVal"},
    };
    for (const Case &c : cases) {
        auto doc = TFirestoreDocument::CreateFromJSONObj(J((R"({"name": "n/x", "fields": )" + c.Fields + "}").c_str()));
        auto p = std::make_shared<TProbe>(&table);
        EXPECT_EQ(MessageOf<EFirestoreDocument>(
                      [&] { p->LoadObjectFromDocument(doc, c.ByName ? TOTDMapperOptions{omSaveEnumAsString} : TOTDMapperOptions{}); }),
                  c.Message)
            << c.Fields;
    }
    // In range, names compared ignoring case; a missing field gives the first member.
    auto doc = TFirestoreDocument::CreateFromJSONObj(
        J((R"({"name": "n/x", "fields": {"Color": {"stringValue": "CLYELLOW"}, )" + withColors(R"({"stringValue": "clblue"})") + "}}").c_str()));
    auto p = std::make_shared<TProbe>(&table);
    // Set to true because the document has no field for Flag: the load must bring it back to
    // False, the first member.
    p->Flag = true;
    p->LoadObjectFromDocument(doc, {omSaveEnumAsString});
    EXPECT_EQ(p->Color, clYellow);
    EXPECT_FALSE(p->Flag);
    // The names inside a list follow the same rule as single fields: "clblue" is found as clBlue.
    EXPECT_EQ(p->Rec.Colors, std::vector<TColor>({clBlue}));
}

} // namespace
