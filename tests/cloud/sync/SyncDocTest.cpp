// The sync document without a sync key: its path and id, the stored form of its fields, the
// packing of the five texts, the named views and what a received document may hold. The AES
// helper is process-wide; the tests that give it a key run in test_cloud_sync_keyed.
#include "tests/cloud/sync/SyncTestSupport.h"

#include "base/WinCrypto.h"
#include "cloud/client/Errors.h"

#include <QRegularExpression>

using namespace SyncTest;

namespace {

// The character that joins the five texts of a document in its single "Blob" field.
const QChar Sep(0x17);

// Makes a document for the test account with the identity of the given sender. No id is passed, so
// each call gives the document a new one.
std::shared_ptr<TSyncDoc> NewDoc(const TSyncSender &s = SenderA())
{
    return std::make_shared<TSyncDoc>(Account, s.DatabaseID, s.UserID, s.InstanceID, s.ProjectID, s.Database);
}

// A received document with the given fields.
IFirestoreDocumentPtr Incoming(const char *Id, const TJSON &Fields)
{
    // The name is written out in full, because a document that arrives carries its whole path; the
    // given id is its last part.
    TJSON doc;
    doc["name"] = ("projects/demo-horalog/databases/(default)/documents/licenses/-acc42/syncs/" + std::string(Id));
    doc["fields"] = Fields;
    return TFirestoreDocument::CreateFromJSONObj(doc);
}

// Writes as many integers as the list holds, in spite of the name: one test below passes five to
// have the document refused.
TJSON SixInts(std::initializer_list<int> v)
{
    // Created as an array explicitly, so that an empty list would still give an array and not a
    // JSON null.
    TJSON values = TJSON::array();
    // Firestore's REST interface sends 64-bit integers as texts, so a received document has "7"
    // where the stored form compared below has 7.
    for (int i : v)
        values.push_back({{"integerValue", std::to_string(i)}});
    return {{"arrayValue", {{"values", values}}}};
}

} // namespace

TEST(SyncDoc, PathIdAndSenderAreFixedWhenMade)
{
    // With a key in use the stored fields would not be the plain ones expected in this program, so
    // the test stops here at once.
    ASSERT_FALSE(TSymmetricCrypto::IsCryptoUsed());
    // The account part of the path gets a leading hyphen: "abc" becomes "-abc".
    EXPECT_EQ(TSyncDoc::DBPath(QStringLiteral("abc"), QStringLiteral("X1")),
              QStringList({"licenses", "-abc", "syncs", "X1"}));

    auto doc = NewDoc();
    const QString id = doc->SynclID();
    // Eighteen bytes are 144 bits, which is exactly 24 characters of 6 bits, so the id needs no
    // padding. The alphabet has "-" and "_" and no "/", which would split the path.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[A-Za-z0-9_-]{24}$")).match(id).hasMatch()) << id.toStdString();
    EXPECT_EQ(TFirebaseHelpers::DecodeID64ToBytes(id).size(), 18);
    EXPECT_EQ(doc->DocumentName(true),
              QStringLiteral("projects/demo-horalog/databases/(default)/documents/licenses/-acc42/syncs/") + id);
    // Two documents with the same account and sender must still differ in their ids, or one would
    // overwrite the other.
    EXPECT_NE(NewDoc()->SynclID(), id);

    // The time is set when the document is made; no caller has to do it.
    EXPECT_TRUE(doc->Updated.isValid());
    EXPECT_EQ(doc->Updated.timeSpec(), Qt::UTC);
    EXPECT_EQ(doc->Created, SenderA().UserID);
    EXPECT_EQ(doc->DBID, SenderA().DatabaseID);
    EXPECT_EQ(doc->Instance, SenderA().InstanceID);

    // A stored command goes out again under its first id.
    TSyncDoc again(Account, "d", "u", "i", QStringLiteral("demo-horalog"), QStringLiteral("(default)"), id);
    EXPECT_EQ(again.SynclID(), id);
}

// The stored form: names and value types, in the declared order, defaults left out, "PI"
// always six integers, "SynchOp" as its number.
TEST(SyncDoc, StoredFormOfTheFields)
{
    // A zone other than UTC makes a wrong conversion visible: 00:30 UTC on this day is 02:30 in
    // Zurich, an hour that occurs twice that night.
    TZoneGuard zone("Europe/Zurich");
    auto doc = NewDoc();
    doc->Updated = QDateTime(QDate(2025, 10, 26), QTime(0, 30, 0, 125), Qt::UTC);
    doc->SynchOp = soInsertOrUpdateExpense;
    doc->PersSID = "P1";
    doc->CostSID = "C1";
    doc->CatSID = "K1";
    // The last two values are the limits of a 32-bit integer. The lowest is written as a
    // subtraction, because 2147483648 does not fit an int before the minus sign is applied.
    doc->PI = {45678, 7, -3, 0, 2147483647, -2147483647 - 1};
    doc->PF = 12.5;
    // Two of five texts are set, so exactly one separator is expected and none for the three empty
    // texts at the end.
    doc->SetPS({"Spesen", "Beleg"});
    const TJSON fields = StoredFields(*doc);
    const TJSON expected = J(R"({
        "Updated": {"timestampValue": "2025-10-26T00:30:00.125Z"},
        "Created": {"stringValue": "uidAnna"},
        "DBID": {"stringValue": "DBa+/Zg=="},
        "Instance": {"stringValue": "0123456789abcdef0123456789abcdef"},
        "SynchOp": {"integerValue": 2},
        "PersSID": {"stringValue": "P1"},
        "CostSID": {"stringValue": "C1"},
        "CatSID": {"stringValue": "K1"},
        "PI": {"arrayValue": {"values": [{"integerValue": 45678}, {"integerValue": 7}, {"integerValue": -3},
                                          {"integerValue": 0}, {"integerValue": 2147483647},
                                          {"integerValue": -2147483648}]}},
        "PF": {"doubleValue": 12.5},
        "Blob": {"stringValue": "Spesen\u0017Beleg"}})");
    EXPECT_EQ(JSONText(fields), JSONText(expected));

    // An operation 0 document without texts, identifiers or float: those fields are missing.
    TSyncDoc bare(Account, "D", QString(), "I", QStringLiteral("demo-horalog"), QStringLiteral("(default)"));
    // The empty user leaves out "Created", and operation 0 leaves out "SynchOp". The list of names
    // below checks the order of the remaining fields as well.
    const TJSON few = StoredFields(bare);
    QStringList names;
    for (auto it = few.begin(); it != few.end(); ++it)
        names << QString::fromStdString(it.key());
    EXPECT_EQ(names, QStringList({"Updated", "DBID", "Instance", "PI"}));
    // "PI" is written even when it is all zeros, because a receiver refuses a document that does
    // not have exactly six integers.
    EXPECT_EQ(few["PI"]["arrayValue"]["values"].size(), 6u);
}

TEST(SyncDoc, PackingOfTheTexts)
{
    // The texts go in, the joined field is what is stored, and the last member is what a receiver
    // unpacks. The two sets of texts differ only where a text contains the separator.
    struct Case {
        const char *name;
        TSyncDoc::TPS texts;
        const char *blob; // nullptr: no "Blob" field
        TSyncDoc::TPS back;
    };
    const QString sep(Sep);
    // Empty texts at the end are dropped, those before a filled one are kept, so "e" in the last
    // slot follows four separators. A separator inside a text becomes a blank; otherwise "Muster"
    // would move to the third slot. The literals are split after \x17 because a following hex
    // digit such as "c" would be read as part of the escape.
    const Case cases[] = {
        {"one text", {"a"}, "a", {"a"}},
        {"inner empty text kept", {"a", "", "c"}, "a\x17\x17" "c", {"a", "", "c"}},
        {"all empty", {}, nullptr, {}},
        {"only the last", {"", "", "", "", "e"}, "\x17\x17\x17\x17" "e", {"", "", "", "", "e"}},
        {"all five", {"1", "2", "3", "4", "5"}, "1\x17" "2\x17" "3\x17" "4\x17" "5", {"1", "2", "3", "4", "5"}},
        {"separator inside a text", {"Vor" + sep + "Nach", "Muster"}, "Vor Nach\x17Muster", {"Vor Nach", "Muster"}},
        {"umlauts and quotes", {QString::fromUtf8("Grüezi \"mitenand\""), QString::fromUtf8("€")},
         "Gr\xC3\xBC" "ezi \"mitenand\"\x17\xE2\x82\xAC", {QString::fromUtf8("Grüezi \"mitenand\""), QString::fromUtf8("€")}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto doc = NewDoc();
        doc->SetPS(c.texts);
        const TJSON fields = StoredFields(*doc);
        if (c.blob)
            EXPECT_EQ(fields.value("Blob", TJSON()).value("stringValue", std::string("<none>")), c.blob);
        else
            EXPECT_FALSE(fields.contains("Blob"));
        const std::shared_ptr<TSyncDoc> back = Received(*doc);
        EXPECT_EQ(back->GetPS(), c.back);
    }
}

// What other installations may send: more parts than five, or a text without separator.
TEST(SyncDoc, UnpackingOfReceivedTexts)
{
    struct Case {
        const char *blob;
        TSyncDoc::TPS texts;
    };
    // Parts after the fifth are dropped and do not run into the last text. A separator at the end
    // only adds an empty text, which equals a slot that was never set.
    const Case cases[] = {
        {"1\x17" "2\x17" "3\x17" "4\x17" "5\x17" "6\x17" "7", {"1", "2", "3", "4", "5"}},
        {"nur ein Text", {"nur ein Text"}},
        {"a\x17", {"a", ""}},
        {"\x17" "b", {"", "b"}},
    };
    for (const Case &c : cases) {
        // The six zeros are needed although only the texts matter here: without them loading would
        // fail before the texts could be checked.
        auto doc = TSyncDoc::LoadFromDocument(
            Incoming("AAAAAAAAAAAAAAAAAAAAAAAA", {{"PI", SixInts({0, 0, 0, 0, 0, 0})}, {"Blob", {{"stringValue", c.blob}}}}));
        EXPECT_EQ(doc->GetPS(), c.texts) << c.blob;
    }
}

TEST(SyncDoc, NamedViewsOfTheParameters)
{
    // Each case writes through a view, checks the raw slot, and then reads through the matching
    // view of the received document.
    struct Case {
        const char *name;
        std::function<void(TSyncDoc &)> write;
        std::function<double(const TSyncDoc &)> read;
        int slot;        // 0..5 PI1..PI6, 6 PF
        double stored;   // the slot's value
        double readBack; // what the view gives back
    };
    // A time becomes 240000 parts of a day. 1.0 / 256 and 3.0 / 256 are exact in binary and give
    // exactly 937.5 and 2812.5, which are stored as the even neighbours 938 and 2812. Start and
    // end times drop whole days, so 1.0 becomes 0, whereas a balance keeps them and its sign: 1.25
    // becomes 300000. Dates are cut, not rounded: 45678.75 becomes 45678.
    const Case cases[] = {
        {"StartTime 08:30", [](TSyncDoc &d) { d.SetStartTime(8.5 / 24); }, [](const TSyncDoc &d) { return d.StartTime(); },
         1, 85000, 8.5 / 24},
        {"StartTime of a date-time keeps the time", [](TSyncDoc &d) { d.SetStartTime(45678 + 8.5 / 24); },
         [](const TSyncDoc &d) { return d.StartTime(); }, 1, 85000, 8.5 / 24},
        {"StartTime half a tick rounds to even (down)", [](TSyncDoc &d) { d.SetStartTime(1.0 / 256); },
         [](const TSyncDoc &d) { return d.StartTime() * 240000; }, 1, 938, 938},
        {"StartTime half a tick rounds to even (up)", [](TSyncDoc &d) { d.SetStartTime(3.0 / 256); },
         [](const TSyncDoc &d) { return d.StartTime() * 240000; }, 1, 2812, 2812},
        {"EndTime 24:00 travels as 0", [](TSyncDoc &d) { d.SetEndTime(1.0); }, [](const TSyncDoc &d) { return d.EndTime(); },
         2, 0, 0},
        {"EndTime 17:15", [](TSyncDoc &d) { d.SetEndTime(17.25 / 24); }, [](const TSyncDoc &d) { return d.EndTime(); },
         2, 172500, 17.25 / 24},
        {"SaldoTime 30 hours", [](TSyncDoc &d) { d.SetSaldoTime(1.25); }, [](const TSyncDoc &d) { return d.SaldoTime(); },
         1, 300000, 1.25},
        {"SaldoTime -2 hours", [](TSyncDoc &d) { d.SetSaldoTime(-2.0 / 24); },
         [](const TSyncDoc &d) { return d.SaldoTime(); }, 1, -20000, -2.0 / 24},
        {"SaldoTime -1/256 day rounds to even", [](TSyncDoc &d) { d.SetSaldoTime(-1.0 / 256); },
         [](const TSyncDoc &d) { return d.SaldoTime() * 240000; }, 1, -938, -938},
        {"ActDate truncated", [](TSyncDoc &d) { d.SetActDate(45678.75); }, [](const TSyncDoc &d) { return d.ActDate(); },
         0, 45678, 45678},
        {"SaldoDate", [](TSyncDoc &d) { d.SetSaldoDate(45000.2); }, [](const TSyncDoc &d) { return d.SaldoDate(); }, 0,
         45000, 45000},
        {"Day6 25000 as a float", [](TSyncDoc &d) { d.SetDay6(25000); }, [](const TSyncDoc &d) { return d.Day6(); }, 6,
         25000.0, 25000},
        {"Param3", [](TSyncDoc &d) { d.SetParam3(-7.25); }, [](const TSyncDoc &d) { return d.Param3(); }, 6, -7.25, -7.25},
        {"Amount", [](TSyncDoc &d) { d.SetAmount(-1250); }, [](const TSyncDoc &d) { return d.Amount(); }, 3, -1250, -1250},
        {"Param1", [](TSyncDoc &d) { d.SetParam1(11); }, [](const TSyncDoc &d) { return d.Param1(); }, 4, 11, 11},
        {"Param2", [](TSyncDoc &d) { d.SetParam2(12); }, [](const TSyncDoc &d) { return d.Param2(); }, 5, 12, 12},
        {"Day5", [](TSyncDoc &d) { d.SetDay5(7); }, [](const TSyncDoc &d) { return d.Day5(); }, 5, 7, 7},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto doc = NewDoc();
        c.write(*doc);
        // Slots 0 to 5 are the integers and 6 is the float. A double holds any 32-bit integer
        // exactly, so one comparison serves both kinds.
        const double slot = c.slot < 6 ? static_cast<double>(doc->PI[static_cast<std::size_t>(c.slot)]) : doc->PF;
        EXPECT_EQ(slot, c.stored);
        // The view reads what a receiver gets.
        const std::shared_ptr<TSyncDoc> back = Received(*doc);
        // The stored slot must match exactly, but the time read back has been divided by 240000
        // again, so it is compared with the small tolerance of EXPECT_DOUBLE_EQ.
        EXPECT_DOUBLE_EQ(c.read(*back), c.readBack);
    }

    // A float that is not whole is read to the nearest integer.
    auto doc = NewDoc();
    // The seventh day lives in the float slot but is read as an integer; cutting the fraction
    // would give 24999.
    doc->PF = 24999.6;
    EXPECT_EQ(doc->Day6(), 25000);
    // The views of one slot are one value; the texts of one slot are one text.
    doc->SetCostId(17);
    // Cost unit, group and first day share the first integer, so setting one changes the others.
    // Which of them is meant depends on the operation.
    EXPECT_EQ(doc->GroupId(), 17);
    EXPECT_EQ(doc->Day0(), 17);
    doc->SetCGroupSID("G2");
    // The group's sync id and the user name share the second text in the same way.
    EXPECT_EQ(doc->UserName(), "G2");
    EXPECT_EQ(doc->GetPS()[1], "G2");
}

// "Updated" is a UTC instant both ways: the two instants of the hour the clocks go back stay two.
TEST(SyncDoc, UpdatedIsKeptInUtc)
{
    TZoneGuard zone("Europe/Zurich");
    // Both stamps are 02:30 on the clock in Zurich, once in summer time and once in winter time. A
    // detour through local time could not tell them apart.
    for (const char *stamp : {"2025-10-26T00:30:00.125Z", "2025-10-26T01:30:00.125Z"}) {
        auto doc = TSyncDoc::LoadFromDocument(
            Incoming("AAAAAAAAAAAAAAAAAAAAAAAA", {{"Updated", {{"timestampValue", stamp}}}, {"PI", SixInts({0, 0, 0, 0, 0, 0})}}));
        EXPECT_EQ(doc->Updated, QDateTime::fromString(QString::fromLatin1(stamp), Qt::ISODateWithMs)) << stamp;
        EXPECT_EQ(doc->Updated.timeSpec(), Qt::UTC);
        // Writing the loaded document again must give the same text, down to the milliseconds and
        // the final "Z".
        EXPECT_EQ(StoredFields(*doc)["Updated"]["timestampValue"], stamp);
    }
}

TEST(SyncDoc, ReceivedDocumentsTheProgramCannotUse)
{
    // A further operation of a newer installation is loaded, so that the receiver can report it.
    auto future = TSyncDoc::LoadFromDocument(Incoming(
        "AAAAAAAAAAAAAAAAAAAAAAAA",
        {{"SynchOp", {{"integerValue", "18"}}}, {"PI", SixInts({1, 2, 3, 4, 5, 6})}, {"Blob", {{"stringValue", "x"}}}}));
    // The number is kept as it came; loading does not replace an unknown operation by another one,
    // and the slots are read as usual.
    EXPECT_EQ(static_cast<int>(future->SynchOp), 18);
    EXPECT_EQ(future->PI, (TSyncDoc::TPI{1, 2, 3, 4, 5, 6}));

    struct Case {
        const char *name;
        TJSON fields;
        std::string message;
    };
    // A missing "PI" counts as zero elements and is refused like a list that is too short. The
    // third case has a valid "PI", so its failure comes from the operation alone.
    const Case cases[] = {
        {"five integers", {{"PI", SixInts({1, 2, 3, 4, 5})}, {"PersSID", {{"stringValue", "P1"}}}},
         "Number of received array elements 5 does not fit to document 6"},
        {"no integers at all", {{"PersSID", {{"stringValue", "P1"}}}},
         "Number of received array elements 0 does not fit to document 6"},
        {"operation not a number", {{"SynchOp", {{"integerValue", "x"}}}, {"PI", SixInts({0, 0, 0, 0, 0, 0})}},
         "SynchOp: integerValue is not a whole number"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The document is given old contents before loading, to show that a failed load also
        // clears what was there before and does not merely leave it unchanged.
        TSyncDoc doc;
        doc.PersSID = "stale";
        doc.SetPS({"stale"});
        // The message must match word for word. The first two cases also bring a person, so a
        // value read before the failure could be left over as well.
        EXPECT_EQ(MessageOf<EFirestoreDocument>([&] { doc.LoadObjectFromDocument(Incoming("AAAAAAAAAAAAAAAAAAAAAAAA", c.fields), {}); }),
                  c.message);
        // Nothing that was read, or was there before, is left to be applied.
        EXPECT_TRUE(doc.PersSID.isEmpty());
        // Texts and integers are back at their defaults, five empty texts and six zeros, so a
        // caller that catches the exception holds no half-loaded command.
        EXPECT_EQ(doc.GetPS(), TSyncDoc::TPS{});
        EXPECT_EQ(doc.PI, TSyncDoc::TPI{});
    }
}
