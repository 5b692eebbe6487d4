// Firestore documents and document lists: names, parsing of the server's JSON (in any member
// order), typed getters, array and map access, field updates, paging and the enumerator.
#include "cloud/client/Document.h"
#include "cloud/client/Firestore.h"
#include "tests/cloud/client/FirestoreTestUtil.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

namespace {

// Resource name that a document created with the path licenses, -a, syncs, X in project p must
// report. The prefix up to "documents" is not part of the path passed to Create; the client puts
// it in front, with "(default)" as the database when no other is given.
const char *const SyncName = "projects/p/databases/(default)/documents/licenses/-a/syncs/X";

// A document as the server sends it, with every field type.
const char *const ServerDoc = R"({
  "name": "projects/p/databases/(default)/documents/col/doc1",
  "fields": {
    "Text": {"stringValue": "Grüezi"},
    "Count": {"integerValue": "42"},
    "Big": {"integerValue": "9007199254740993"},
    "Ratio": {"doubleValue": 2.5},
    "Flag": {"booleanValue": true},
    "When": {"timestampValue": "2025-03-12T09:00:00.123456Z"},
    "Nothing": {"nullValue": null},
    "Raw": {"bytesValue": "SG9yYWxvZw=="},
    "Ref": {"referenceValue": "projects\\/p\\/databases\\/(default)\\/documents\\/col\\/other"},
    "Place": {"geoPointValue": {"latitude": 47.37, "longitude": 8.54}},
    "List": {"arrayValue": {"values": [{"stringValue": "a"}, {"integerValue": "7"}, {"mapValue": {"fields": {"k": {"stringValue": "v"}}}}]}},
    "Names": {"arrayValue": {"values": [{"stringValue": "x"}, {"stringValue": "y"}]}},
    "Maps": {"arrayValue": {"values": [{"mapValue": {"fields": {"a": {"integerValue": "1"}}}}, {"mapValue": {}}]}},
    "Empty": {"arrayValue": {}},
    "Info": {"mapValue": {"fields": {"Owner": {"stringValue": "Anna"}, "Age": {"integerValue": "31"}}}},
    "NoMap": {"mapValue": {}}
  },
  "createTime": "2025-03-12T08:59:59.5Z",
  "updateTime": "2025-03-12T09:00:01Z"
})";

// Parses the text anew on each call, so a test may change its document without affecting another.
// Tests address the fields by position as well as by name: Text is index 0 and NoMap index 15, so
// a field added to the text in between shifts these numbers and the count of 16.
std::shared_ptr<TFirestoreDocument> Server() { return TFirestoreDocument::CreateFromJSONObj(J(ServerDoc)); }

// Builds the expected times. QTime resolves milliseconds, so a server time with microseconds has
// to be compared with its first three decimals: .123456 becomes 123.
QDateTime Utc(int y, int mo, int d, int h, int mi, int s, int ms = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms), Qt::UTC);
}

// ---------------------------------------------------------------- names

TEST(FirestoreDocument, NewDocumentHasNameOnly)
{
    auto doc = TFirestoreDocument::Create({"licenses", "-a", "syncs", "X"}, "p");
    // The text has no "fields" member at all, not an empty one; it appears once the first field is
    // added.
    EXPECT_EQ(JSONText(doc->AsJSON()), std::string(R"({"name":")") + SyncName + R"("})");
    EXPECT_EQ(doc->DocumentName(true), SyncName);
    EXPECT_EQ(doc->DocumentName(false), "X");
    EXPECT_EQ(doc->DocumentPathWithinDatabase(), QStringList({"licenses", "-a", "syncs", "X"}));
    // Nine segments: the five of the prefix followed by the four given to Create. The path within
    // the database is this list without its first five.
    EXPECT_EQ(doc->DocumentFullPath(),
              QStringList({"projects", "p", "databases", "(default)", "documents", "licenses", "-a", "syncs", "X"}));
    EXPECT_EQ(doc->CountFields(), 0);
    // Both times come from the server's JSON. A document built locally has none, which shows as an
    // invalid QDateTime and not as an exception, also when local time is asked for.
    EXPECT_FALSE(doc->CreateTime().isValid());
    EXPECT_FALSE(doc->UpdateTime(tzLocalTime).isValid());
}

TEST(FirestoreDocument, NamesFromDatabaseAndHelpers)
{
    // The third argument is the database id, which takes the place of "(default)" in the names of
    // documents created from this object.
    const TFirestoreDatabase db("demo-horalog", nullptr, "other-db");
    auto doc = TFirestoreDocument::Create({"col", "a b"}, db);
    // A resource name carries the segments as they are; only an address encodes them.
    EXPECT_EQ(doc->DocumentName(true), "projects/demo-horalog/databases/other-db/documents/col/a b");
    EXPECT_EQ(doc->DocumentPathWithinDatabase(), QStringList({"col", "a b"}));
    // The static helper returns the segments as a list without building a document, and takes the
    // database id explicitly, so "(default)" has to be passed.
    EXPECT_EQ(TFirestoreDocument::GetDocFullPath("p", "(default)", {"c", "d"}),
              QStringList({"projects", "p", "databases", "(default)", "documents", "c", "d"}));
    // The cursor document has the fixed id CursorDoc directly below "documents", a path of a
    // single segment, unlike the collection and id pairs used elsewhere.
    EXPECT_EQ(TFirestoreDocument::CreateCursor("p")->DocumentName(true),
              "projects/p/databases/(default)/documents/CursorDoc");
}

TEST(FirestoreDocument, PathWithinDatabaseNeedsFullName)
{
    // The name ends before "documents". Parsing accepts it, because the name's structure is
    // checked when the path within the database is asked for.
    auto doc = TFirestoreDocument::CreateFromJSONObj(J(R"({"name": "projects/p/databases/d", "fields": {}})"));
    EXPECT_EQ(MessageOf<EFirestoreDocument>([&] { doc->DocumentPathWithinDatabase(); }),
              R"(Invalid document path "projects/p/databases/d", expected "projects/*/database/*/documents")");
}

// ---------------------------------------------------------------- parsing

TEST(FirestoreDocument, ParsesServerDocument)
{
    auto doc = Server();
    EXPECT_EQ(doc->DocumentName(false), "doc1");
    // A null field, an array without "values" and a map without "fields" count like any other: the
    // count is the number of members in "fields", whatever they hold.
    EXPECT_EQ(doc->CountFields(), 16);
    EXPECT_EQ(doc->FieldName(0), "Text");
    EXPECT_EQ(doc->FieldName(15), "NoMap");
    // The fraction .5 is half a second and so 500 ms; reading its digits as a plain number of
    // milliseconds would give 5.
    EXPECT_EQ(doc->CreateTime(), Utc(2025, 3, 12, 8, 59, 59, 500));
    EXPECT_EQ(doc->UpdateTime(), Utc(2025, 3, 12, 9, 0, 1));
    EXPECT_EQ(doc->UpdateTime(tzLocalTime), Utc(2025, 3, 12, 9, 0, 1).toLocalTime());
    // QDateTime compares points in time, so the line above would also pass for a value still in
    // UTC. The time spec is checked separately to prove that the conversion took place.
    EXPECT_EQ(doc->UpdateTime(tzLocalTime).timeSpec(), Qt::LocalTime);
}

TEST(FirestoreDocument, ParsingIgnoresMemberOrder)
{
    // The same document with its members and fields written in another order.
    const TJSON reordered = J(R"({
      "updateTime": "2025-03-12T09:00:01Z",
      "fields": {"B": {"integerValue": "2"}, "A": {"stringValue": "x"}},
      "createTime": "2025-03-12T08:59:59Z",
      "name": "projects/p/databases/(default)/documents/col/d"})");
    const TJSON usual = J(R"({
      "name": "projects/p/databases/(default)/documents/col/d",
      "fields": {"B": {"integerValue": "2"}, "A": {"stringValue": "x"}},
      "createTime": "2025-03-12T08:59:59Z",
      "updateTime": "2025-03-12T09:00:01Z"})");
    // Both spellings run through the same checks, so a parser that relied on "name" coming first,
    // or on "fields" preceding the times, would fail on the reordered one.
    for (const TJSON &json : {reordered, usual}) {
        auto doc = TFirestoreDocument::CreateFromJSONObj(json);
        EXPECT_EQ(doc->DocumentName(false), "d");
        // The fields keep the order of the text. B before A shows that nothing sorts them on the
        // way, neither the JSON type nor the document; access by index depends on this.
        EXPECT_EQ(doc->AllFields(), QStringList({"B", "A"}));
        EXPECT_EQ(doc->GetIntegerValue("B"), 2);
        EXPECT_EQ(doc->GetStringValue("A"), "x");
        EXPECT_EQ(doc->CreateTime(), Utc(2025, 3, 12, 8, 59, 59));
        EXPECT_EQ(doc->UpdateTime(), Utc(2025, 3, 12, 9, 0, 1));
    }
}

TEST(FirestoreDocument, RejectsMalformedObjects)
{
    struct Case {
        const char *Json;
        const char *Message;
    };
    // The cases follow the order of the checks. A lone name fails on the number of members before
    // anything else is looked at, and [1, 2] gets the same message although it has two elements,
    // since it is no object. With two members present the missing name is reported. In the last
    // row the field number is zero-based: "a" is 0 and "b" is 1.
    const Case cases[] = {
        {R"({"name": "projects/p/databases/d/documents/c/x"})", "Invalid document - node count less 2"},
        {R"({})", "Invalid document - node count less 2"},
        {R"([1, 2])", "Invalid document - node count less 2"},
        {R"({"fields": {}, "createTime": "2025-01-01T00:00:00Z"})", "JSON field name missing"},
        {R"({"name": "n", "fields": {"a": {"stringValue": "x"}, "b": 5}})", "Field 1 is not a JSON object as expected"},
    };
    // MessageOf catches the named exception type. An error of another type, such as one from the
    // JSON library, passes through it and fails the test, so the type is checked together with the
    // text.
    for (const Case &c : cases)
        EXPECT_EQ(MessageOf<EFirestoreDocument>([&] { TFirestoreDocument::CreateFromJSONObj(J(c.Json)); }), c.Message)
            << c.Json;
}

TEST(FirestoreDocument, NameAndFieldsSufficeWithoutTimes)
{
    // The empty "fields" object is the second member that the count check asks for; with the name
    // alone this would be refused.
    auto doc = TFirestoreDocument::CreateFromJSONObj(J(R"({"name": "projects/p/databases/d/documents/c/x", "fields": {}})"));
    EXPECT_EQ(doc->CountFields(), 0);
    EXPECT_FALSE(doc->CreateTime().isValid());
    EXPECT_FALSE(doc->UpdateTime().isValid());
    // An unreadable time counts as none.
    auto bad = TFirestoreDocument::CreateFromJSONObj(
        J(R"({"name": "projects/p/databases/d/documents/c/x", "createTime": "yesterday", "updateTime": 5})"));
    // One time is text that is no date, the other is a number instead of text. Both leave the
    // document readable, so a bad time costs the time and not the fields.
    EXPECT_FALSE(bad->CreateTime().isValid());
    EXPECT_FALSE(bad->UpdateTime().isValid());
}

// ---------------------------------------------------------------- typed getters

TEST(FirestoreDocument, TypedGettersReadEachType)
{
    auto doc = Server();
    EXPECT_EQ(doc->GetStringValue("Text"), QString::fromUtf8("Grüezi"));
    EXPECT_EQ(doc->GetIntegerValue("Count"), 42);
    // The value is 2^53 + 1, the first whole number that a double cannot hold. A detour through
    // double would return 9007199254740992.
    EXPECT_EQ(doc->GetInt64Value("Big"), Q_INT64_C(9007199254740993));
    EXPECT_EQ(doc->GetDoubleValue("Ratio"), 2.5);
    EXPECT_TRUE(doc->GetBoolValue("Flag"));
    // The server sent .123456; the last three digits are cut, as QDateTime has no room for them.
    EXPECT_EQ(doc->GetTimeStampValue("When"), Utc(2025, 3, 12, 9, 0, 0, 123));
    EXPECT_EQ(doc->GetTimeStampValue("When", tzLocalTime), Utc(2025, 3, 12, 9, 0, 0, 123).toLocalTime());
    EXPECT_EQ(doc->GetBytes("Raw"), QByteArray("Horalog"));
    // ServerDoc is a raw literal, so its \\/ reaches the JSON parser as an escaped backslash
    // followed by a slash, and the parsed text still reads projects\/p. The getter has to remove
    // these backslashes to return a plain resource name.
    EXPECT_EQ(doc->GetReference("Ref"), "projects/p/databases/(default)/documents/col/other");
    const TLocationCoord2D place = doc->GetGeoPoint("Place");
    EXPECT_DOUBLE_EQ(place.Latitude, 47.37);
    EXPECT_DOUBLE_EQ(place.Longitude, 8.54);
    // Field names are compared ignoring case.
    EXPECT_EQ(doc->GetIntegerValue("count"), 42);
    EXPECT_EQ(doc->FieldTypeByName("FLAG"), fftBoolean);
    // GetValue returns the bare value without its type wrapper; FieldValue is the call that
    // returns the whole type and value object.
    EXPECT_EQ(doc->GetValue("text"), TJSON("Grüezi"));
}

TEST(FirestoreDocument, IntegersComeAsTextOrNumber)
{
    // The name n/x is no full resource name. That is enough here, as the getters do not look at
    // the name.
    auto doc = TFirestoreDocument::CreateFromJSONObj(
        J(R"({"name": "n/x", "fields": {"s": {"integerValue": "42"}, "n": {"integerValue": -7}}})"));
    EXPECT_EQ(doc->GetIntegerValue("s"), 42);
    EXPECT_EQ(doc->GetIntegerValue("n"), -7);
    // The default of 1 must stay unused, since a number in "integerValue" is as readable as text.
    EXPECT_EQ(doc->GetInt64ValueDef("n", 1), -7);
    // Anything else in "integerValue" is refused, with or without a default.
    auto bad = TFirestoreDocument::CreateFromJSONObj(
        J(R"({"name": "n/x", "fields": {"b": {"integerValue": true}, "t": {"integerValue": "12a"}, "f": {"integerValue": 1.5}}})"));
    // A default covers a missing field or another type, not a broken integer. "12a" must not be
    // read as 12, nor 1.5 be cut to 1, nor true become 1; the message starts with the field's name
    // so that the culprit can be found.
    for (const char *name : {"b", "t", "f"}) {
        const std::string expected = std::string(name) + ": integerValue is not a whole number";
        EXPECT_EQ(MessageOf<EFirestoreDocument>([&] { bad->GetIntegerValue(name); }), expected);
        EXPECT_EQ(MessageOf<EFirestoreDocument>([&] { bad->GetInt64ValueDef(name, 0); }), expected);
    }
}

TEST(FirestoreDocument, DefaultGettersFallBack)
{
    auto doc = Server();
    const QDateTime def = Utc(2000, 1, 1, 0, 0, 0);
    // Missing field, and a field of another type.
    for (const char *name : {"Missing", "Count"}) {
        EXPECT_EQ(doc->GetStringValueDef(name, "def"), "def") << name;
        EXPECT_EQ(doc->GetBoolValueDef(name, true), true) << name;
        EXPECT_EQ(doc->GetTimeStampValueDef(name, def), def) << name;
        EXPECT_EQ(doc->GetDoubleValueDef(name, 1.25), 1.25) << name;
    }
    // Text stands in for Count here, because the integer getters could read Count and would return
    // 42 instead of the default.
    for (const char *name : {"Missing", "Text"}) {
        EXPECT_EQ(doc->GetIntegerValueDef(name, 9), 9) << name;
        EXPECT_EQ(doc->GetInt64ValueDef(name, 9), 9) << name;
    }
    EXPECT_EQ(doc->GetStringValueDef("Text", "def"), QString::fromUtf8("Grüezi"));
    EXPECT_EQ(doc->GetIntegerValueDef("Count", 9), 42);
    // An unreadable time gives the default.
    auto bad = TFirestoreDocument::CreateFromJSONObj(J(R"({"name": "n/x", "fields": {"t": {"timestampValue": "never"}}})"));
    // Unlike a broken integer, which raises even with a default, a timestamp that cannot be read
    // is treated like a missing one.
    EXPECT_EQ(bad->GetTimeStampValueDef("t", def), def);
}

TEST(FirestoreDocument, GettersWithoutDefaultRaise)
{
    auto doc = Server();
    struct Case {
        std::function<void()> Call;
        const char *Message;
    };
    // Most getters tell a missing field from one of another type by their message. GetGeoPoint
    // does not: for the existing field Text it also reports "not found", so its message is no
    // proof that the field is absent. The lambdas hold doc by reference and run before it goes out
    // of scope.
    const Case cases[] = {
        {[&] { doc->GetStringValue("Missing"); }, "Field Missing not found"},
        {[&] { doc->GetIntegerValue("Missing"); }, "Field Missing not found"},
        {[&] { doc->GetInt64Value("Missing"); }, "Field Missing not found"},
        {[&] { doc->GetDoubleValue("Missing"); }, "Field Missing not found"},
        {[&] { doc->GetBoolValue("Missing"); }, "Field Missing not found"},
        {[&] { doc->GetTimeStampValue("Missing"); }, "Field Missing not found"},
        {[&] { doc->GetValue("Missing"); }, "Field Missing not found"},
        {[&] { doc->FieldTypeByName("Missing"); }, "Field Missing not found"},
        {[&] { doc->GetGeoPoint("Missing"); }, "Field Missing not found"},
        {[&] { doc->GetGeoPoint("Text"); }, "Field Text not found"},
        {[&] { doc->GetStringValue("Count"); }, "Field Count does not contain stringValue"},
        {[&] { doc->GetBoolValue("Text"); }, "Field Text does not contain booleanValue"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(MessageOf<EFirestoreDocument>(c.Call), c.Message);
}

TEST(FirestoreDocument, IndexedAccessChecksBoundsAndShape)
{
    auto doc = TFirestoreDocument::CreateFromJSONObj(
        J(R"({"name": "n/x", "fields": {"ok": {"stringValue": "a"}, "two": {"stringValue": "a", "integerValue": 1},
              "odd": {"fooValue": 1}}})"));
    // Parsing refuses a field that is not an object, so this shape can get in through
    // AddOrUpdateField alone, which takes the JSON as it is. The field becomes number 3 and makes
    // 4 the first index out of range.
    doc->AddOrUpdateField("plain", TJSON(5));
    EXPECT_EQ(doc->FieldType(0), fftString);
    EXPECT_EQ(doc->GetValue(0), TJSON("a"));
    // The field's value includes the type name; the line before shows the same field without it.
    EXPECT_EQ(doc->FieldValue(0), J(R"({"stringValue": "a"})"));
    struct Case {
        std::function<void()> Call;
        const char *Message;
    };
    // The checks go from the outside inward: first the index, then that the field is an object,
    // then that it has exactly one member, then that the member is a known type. "two" fails on
    // its two members, while "odd" has one and gets as far as its name.
    const Case cases[] = {
        {[&] { doc->GetValue(-1); }, "Index out of bound for field list"},
        {[&] { doc->FieldName(4); }, "Index out of bound for field list"},
        {[&] { doc->FieldValue(4); }, "Index out of bound for field list"},
        {[&] { doc->FieldType(-1); }, "Index out of bound for field list"},
        {[&] { doc->FieldType(1); }, "Field does not contain type-value pair"},
        {[&] { doc->GetValue(1); }, "Field does not contain type-value pair"},
        {[&] { doc->FieldType(2); }, "Unknown field type fooValue"},
        {[&] { doc->FieldType(3); }, "Field does not contain a JSONObject"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(MessageOf<EFirestoreDocument>(c.Call), c.Message);
}

TEST(FirestoreDocument, FieldTypeNames)
{
    // The last row is written in capitals on purpose: the type names are compared ignoring case,
    // like field names and unlike the names inside a map.
    const std::pair<const char *, TFirestoreFieldType> cases[] = {
        {"nullValue", fftNull},           {"booleanValue", fftBoolean}, {"integerValue", fftInteger},
        {"doubleValue", fftDouble},       {"timestampValue", fftTimeStamp}, {"stringValue", fftString},
        {"bytesValue", fftBytes},         {"referenceValue", fftReference}, {"geoPointValue", fftGeoPoint},
        {"arrayValue", fftArray},         {"MAPVALUE", fftMap},
    };
    for (const auto &c : cases)
        EXPECT_EQ(TFirestoreDocument::GetFieldType(c.first), c.second) << c.first;
    // An unknown name raises instead of falling back to fftNull, so a new type of the service is
    // not mistaken for an empty field.
    EXPECT_EQ(MessageOf<EFirestoreDocument>([] { TFirestoreDocument::GetFieldType("textValue"); }),
              "Unknown field type textValue");
    EXPECT_TRUE(TFirestoreDocument::IsCompositeType(fftArray));
    EXPECT_TRUE(TFirestoreDocument::IsCompositeType(fftMap));
    // A geo point is a JSON object too, but its latitude and longitude are plain numbers and not
    // typed values, so it does not count as composite.
    EXPECT_FALSE(TFirestoreDocument::IsCompositeType(fftGeoPoint));
}

// ---------------------------------------------------------------- arrays and maps

TEST(FirestoreDocument, ArrayAccess)
{
    auto doc = Server();
    // A size of 0 does not tell why: an array without "values", a missing field and a field of
    // another type give the same answer. Code that needs the difference has to ask for the field
    // itself.
    EXPECT_EQ(doc->GetArraySize("List"), 3);
    EXPECT_EQ(doc->GetArraySize("Empty"), 0);
    EXPECT_EQ(doc->GetArraySize("Missing"), 0);
    EXPECT_EQ(doc->GetArraySize("Text"), 0);
    EXPECT_TRUE(doc->GetArrayValues("Empty").empty());
    EXPECT_TRUE(doc->GetArrayValues("Missing").empty());
    const std::vector<TJSON> list = doc->GetArrayValues("List");
    ASSERT_EQ(list.size(), 3u);
    // Three calls open the same element to a different depth: GetArrayValues keeps the type
    // wrapper, GetArrayItem splits it into type name and value, and GetArrayValue returns the
    // value alone.
    EXPECT_EQ(list[1], J(R"({"integerValue": "7"})"));
    EXPECT_EQ(doc->GetArrayType("List", 0), fftString);
    EXPECT_EQ(doc->GetArrayType("List", 2), fftMap);
    const IFirestoreDocument::TPair item = doc->GetArrayItem("List", 1);
    EXPECT_EQ(item.first, "integerValue");
    // The integer stays the text "7" that the server sent; conversion is left to the typed
    // getters.
    EXPECT_EQ(item.second, TJSON("7"));
    EXPECT_EQ(doc->GetArrayValue("List", 0), TJSON("a"));
    EXPECT_EQ(doc->GetArrayStringValues("Names"), QStringList({"x", "y"}));
    const std::vector<TJSON> maps = doc->GetArrayMapValues("Maps");
    ASSERT_EQ(maps.size(), 2u);
    EXPECT_EQ(maps[0], J(R"({"a": {"integerValue": "1"}})"));
    // Both layers, "mapValue" and "fields", are removed. A map without "fields" gives an empty
    // object and not null, so a caller can look for members without checking first.
    EXPECT_EQ(maps[1], TJSON::object());

    struct Case {
        std::function<void()> Call;
        const char *Message;
    };
    // Reading an element is stricter than asking for the size: the array without "values" has size
    // 0, yet access to its element 0 reports the field as not found. The typed lists stop at the
    // first element that does not fit, which in List is number 1 for strings and number 0 for
    // maps.
    const Case cases[] = {
        {[&] { doc->GetArrayType("Empty", 0); }, "Field Empty not found"},
        {[&] { doc->GetArrayValue("Missing", 0); }, "Field Missing not found"},
        {[&] { doc->GetArrayItem("List", 3); }, "Array index out of bound for array field"},
        {[&] { doc->GetArrayValue("List", -1); }, "Array index out of bound for array field"},
        {[&] { doc->GetArrayStringValues("List"); }, "Arrayfield[1] does not contain a string"},
        {[&] { doc->GetArrayMapValues("List"); }, "Arrayfield[0] does not contain a map"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(MessageOf<EFirestoreDocument>(c.Call), c.Message);

    // Parsing looks at the outer shape of a field and lets these arrays pass. Their elements are
    // checked when the array is read: a bare number in "a", and an element with two types at once
    // in "b".
    auto bad = TFirestoreDocument::CreateFromJSONObj(
        J(R"({"name": "n/x", "fields": {"a": {"arrayValue": {"values": [{"stringValue": "x"}, 3]}},
              "b": {"arrayValue": {"values": [{"stringValue": "x", "integerValue": 1}]}}}})"));
    EXPECT_EQ(MessageOf<EFirestoreDocument>([&] { bad->GetArrayValues("a"); }), "Arrayfield[1] does not contain a JSONObject");
    EXPECT_EQ(MessageOf<EFirestoreDocument>([&] { bad->GetArrayValues("b"); }),
              "Arrayfield[0] does not contain type-value pair");
}

TEST(FirestoreDocument, MapAccess)
{
    auto doc = Server();
    EXPECT_EQ(doc->GetMapSize("Info"), 2);
    EXPECT_EQ(doc->GetMapSize("NoMap"), 0);
    EXPECT_EQ(doc->GetMapSize("Missing"), 0);
    EXPECT_EQ(doc->GetMapSubFieldName("Info", 1), "Age");
    EXPECT_EQ(doc->GetMapType("Info", 1), fftInteger);
    EXPECT_EQ(doc->GetMapValue("Info", 0), J(R"({"stringValue": "Anna"})"));
    // The QString argument selects the overload that searches by name. It answers a missing entry
    // with null instead of raising, so the result is checked before it is dereferenced; the
    // overload by index raises.
    ASSERT_NE(doc->GetMapValue("Info", QStringLiteral("Age")), nullptr);
    EXPECT_EQ(*doc->GetMapValue("Info", QStringLiteral("Age")), J(R"({"integerValue": "31"})"));
    // Sub-field names are compared exactly.
    EXPECT_EQ(doc->GetMapValue("Info", QStringLiteral("age")), nullptr);
    EXPECT_EQ(doc->GetMapValue("Missing", QStringLiteral("Age")), nullptr);
    const std::vector<TJSON> values = doc->GetMapValues("Info");
    ASSERT_EQ(values.size(), 2u);
    // The values come in the order of the text and keep their type wrapper, so entry 1 belongs to
    // the name that GetMapSubFieldName gives for 1.
    EXPECT_EQ(values[1], J(R"({"integerValue": "31"})"));
    EXPECT_TRUE(doc->GetMapValues("NoMap").empty());

    struct Case {
        std::function<void()> Call;
        const char *Message;
    };
    // The text depends on the call as well as on the cause: for the map without "fields",
    // GetMapType says "not found" and GetMapSubFieldName says "not a map field". Info has two
    // entries, so 2 is the first index beyond its end.
    const Case cases[] = {
        {[&] { doc->GetMapType("NoMap", 0); }, "Field NoMap not found"},
        {[&] { doc->GetMapValue("Info", 2); }, "Map index out of bound for array field"},
        {[&] { doc->GetMapType("Info", -1); }, "Map index out of bound for array field"},
        {[&] { doc->GetMapSubFieldName("Missing", 0); }, "Field Missing not found"},
        {[&] { doc->GetMapSubFieldName("NoMap", 0); }, "Field NoMap is not a map field"},
        {[&] { doc->GetMapSubFieldName("Text", 0); }, "Field Text is not a map field"},
        {[&] { doc->GetMapSubFieldName("Info", 2); }, "Map index out of bound for array field"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(MessageOf<EFirestoreDocument>(c.Call), c.Message);
}

// ---------------------------------------------------------------- changes

TEST(FirestoreDocument, AddOrUpdateFieldKeepsListPlaceAndOneMember)
{
    auto doc = TFirestoreDocument::Create({"c", "d"}, "p");
    // The call returns the document it was made on and not a copy, so calls can be chained.
    IFirestoreDocumentPtr self = doc->AddOrUpdateField("A", TFirestoreValue::SetInteger(1));
    EXPECT_EQ(self.get(), doc.get());
    doc->AddOrUpdateField(IFirestoreDocument::TPair("B", TFirestoreValue::SetString("x")));
    // "a" finds the existing "A", since field names ignore case. The new spelling and value
    // replace the old ones, and the number of fields stays two.
    doc->AddOrUpdateField("a", TFirestoreValue::SetInteger(2));
    // The list of fields and the JSON differ in order after an update: here "a" keeps its place 0,
    // while in "fields" it follows B.
    EXPECT_EQ(doc->AllFields(), QStringList({"a", "B"}));
    EXPECT_EQ(doc->GetIntegerValue("A"), 2);
    // The updated member moves to the end of "fields"; no second member of that name remains.
    EXPECT_EQ(JSONText(doc->AsJSON()),
              R"({"name":"projects/p/databases/(default)/documents/c/d","fields":{"B":{"stringValue":"x"},"a":{"integerValue":2}}})");
}

TEST(FirestoreDocument, TextIsEscapedBeyondAscii)
{
    auto doc = TFirestoreDocument::Create({"c", "d"}, "p");
    // One character of each kind: ä is U+00E4, the euro sign is U+20AC and the tab has a short
    // escape. The expected text is plain ASCII, so the request body does not depend on how its
    // bytes are read.
    doc->AddOrUpdateField("T", TFirestoreValue::SetString(QString::fromUtf8("ä\t€")));
    EXPECT_EQ(JSONText(doc->AsJSON()),
              R"({"name":"projects/p/databases/(default)/documents/c/d","fields":{"T":{"stringValue":"\u00e4\t\u20ac"}}})");
}

TEST(FirestoreDocument, CloneIsIndependent)
{
    auto doc = TFirestoreDocument::Create({"c", "d"}, "p");
    // A document with only a name clones too.
    IFirestoreDocumentPtr empty = doc->Clone();
    EXPECT_EQ(empty->AsJSON(), doc->AsJSON());
    doc->AddOrUpdateField("A", TFirestoreValue::SetInteger(1));
    IFirestoreDocumentPtr copy = doc->Clone();
    // Overwriting A in the copy is the sharper check: if both documents shared their JSON, the
    // original would now read 5 instead of 1, and B would raise its count to 2.
    copy->AddOrUpdateField("A", TFirestoreValue::SetInteger(5));
    copy->AddOrUpdateField("B", TFirestoreValue::SetInteger(6));
    EXPECT_EQ(doc->GetIntegerValue("A"), 1);
    EXPECT_EQ(doc->CountFields(), 1);
    EXPECT_EQ(copy->GetIntegerValue("A"), 5);
    // This clone was taken before A was added, so changes to the source after cloning must not
    // show up in it either.
    EXPECT_EQ(empty->CountFields(), 0);
    auto server = Server();
    // The server's times belong to the copy as well, although AddOrUpdateField and Create have no
    // part in setting them.
    EXPECT_EQ(server->Clone()->UpdateTime(), server->UpdateTime());
}

// ---------------------------------------------------------------- document lists

const QDateTime ServerTime = QDateTime(QDate(2025, 3, 12), QTime(9, 0, 5), Qt::UTC);

// Builds a minimal document with one field and both times. The id is pasted into the text without
// escaping, so it must not contain quotes or backslashes.
std::string DocJson(const char *id)
{
    return std::string(R"({"name": "projects/p/databases/(default)/documents/c/)") + id +
           R"(", "fields": {"n": {"integerValue": "1"}}, "createTime": "2025-03-12T09:00:00Z", "updateTime": "2025-03-12T09:00:00Z"})";
}

TEST(FirestoreDocuments, QueryResults)
{
    struct Case {
        std::string Json;
        QStringList Ids;
        int Skipped;
    };
    const std::string d1 = DocJson("d1"), d2 = DocJson("d2");
    // A query without a hit is no empty array: the server sends one entry with the read time,
    // which must give no documents and no error. The skipped count may stand in an entry of its
    // own, as in the row with "done", where it has to survive the entry with the document that
    // follows.
    const Case cases[] = {
        {R"([{"readTime": "2025-03-12T09:00:00Z"}])", {}, 0},
        {R"([{"readTime": "2025-03-12T09:00:00Z", "skippedResults": 3}])", {}, 3},
        {R"([{"skippedResults": 2, "readTime": "2025-03-12T09:00:00Z"}])", {}, 2},
        // Documents in any member order, also together with the skipped count and the end mark.
        {"[{\"document\": " + d1 + R"(, "readTime": "2025-03-12T09:00:00Z"}, {"readTime": "2025-03-12T09:00:00Z", "document": )" +
             d2 + "}]",
         {"d1", "d2"},
         0},
        {R"([{"readTime": "2025-03-12T09:00:00Z", "skippedResults": 1}, {"document": )" + d2 +
             R"(, "readTime": "2025-03-12T09:00:00Z", "done": true}])",
         {"d2"},
         1},
        {R"([{"transaction": "dHg=", "readTime": "2025-03-12T09:00:00Z", "document": )" + d1 + "}]", {"d1"}, 0},
    };
    for (const Case &c : cases) {
        auto docs = TFirestoreDocuments::CreateFromJSONArr(J(c.Json.c_str()), ServerTime);
        QStringList ids;
        for (const IFirestoreDocumentPtr &d : *docs)
            ids << d->DocumentName(false);
        EXPECT_EQ(ids, c.Ids) << c.Json;
        EXPECT_EQ(docs->SkippedResults(), c.Skipped) << c.Json;
        // The time stamp is the one handed in, five seconds after the "readTime" in the JSON; the
        // difference shows which of the two is reported.
        EXPECT_EQ(docs->ServerTimeStamp(), ServerTime);
        // The query form carries no page token, so there is nothing further to fetch.
        EXPECT_FALSE(docs->MorePagesToLoad());
    }
}

TEST(FirestoreDocuments, QueryResultErrors)
{
    struct Case {
        const char *Json;
        const char *Message;
    };
    // The empty array is an error, whereas an array holding just a read time is a valid empty
    // result. An unknown member is named alone, while an entry of the wrong shape is quoted as
    // compact JSON.
    const Case cases[] = {
        {"[]", "Invalid document - not one node only"},
        {R"([{"foo": 1}])", "Invalid document node: foo"},
        {R"([{"document": 5, "readTime": "x"}])", R"(Invalid document node: not an object: {"document":5,"readTime":"x"})"},
        {R"([7])", "Invalid document node: 7"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(MessageOf<EFirestoreDocument>([&] { TFirestoreDocuments::CreateFromJSONArr(J(c.Json), ServerTime); }),
                  c.Message)
            << c.Json;
}

TEST(FirestoreDocuments, ReadResultsAndPaging)
{
    // An empty object is the answer for a collection without documents, so it gives an empty list
    // and does not raise.
    auto empty = TFirestoreDocuments::CreateFromJSONDocumentsObj(TJSON::object(), ServerTime);
    EXPECT_EQ(empty->Count(), 0);
    EXPECT_FALSE(empty->MorePagesToLoad());

    // An object without a "documents" member that is itself a document becomes a list of one.
    // Reading a single document and a collection thus end in the same type.
    auto single = TFirestoreDocuments::CreateFromJSONDocumentsObj(J(DocJson("one").c_str()), ServerTime);
    ASSERT_EQ(single->Count(), 1);
    EXPECT_EQ(single->Document(0)->DocumentName(false), "one");

    // The page token may come before or after the documents.
    const std::string pageA = "{\"documents\": [" + DocJson("d1") + ", " + DocJson("d2") + R"(], "nextPageToken": "tok1"})";
    const std::string pageB = R"({"nextPageToken": "tok1", "documents": [)" + DocJson("d1") + ", " + DocJson("d2") + "]}";
    for (const std::string &page : {pageA, pageB}) {
        auto docs = TFirestoreDocuments::CreateFromJSONDocumentsObj(J(page.c_str()), ServerTime);
        EXPECT_EQ(docs->Count(), 2) << page;
        EXPECT_TRUE(docs->MorePagesToLoad());
        EXPECT_EQ(docs->PageToken(), "tok1");
        // The query already has a parameter, to show that the token is added to it and that
        // nothing is replaced.
        TQueryParams query{{"other", {"v"}}};
        docs->AddPageTokenToNextQuery(query);
        EXPECT_EQ(query.value("pageToken"), QStringList({"tok1"}));
        EXPECT_EQ(query.value("other"), QStringList({"v"}));

        // Adding a page appends its documents and takes over its token. This page has none, so the
        // old tok1 must be dropped; if it stayed, a loop over MorePagesToLoad would fetch the same
        // page again and again.
        docs->AddFromJSONDocumentsObj(J(("{\"documents\": [" + DocJson("d3") + "]}").c_str()), ServerTime);
        EXPECT_EQ(docs->Count(), 3);
        EXPECT_EQ(docs->Document(2)->DocumentName(false), "d3");
        EXPECT_FALSE(docs->MorePagesToLoad());
        TQueryParams next;
        docs->AddPageTokenToNextQuery(next);
        EXPECT_FALSE(next.contains("pageToken"));
    }

    EXPECT_EQ(MessageOf<EFirestoreDocument>(
                  [] { TFirestoreDocuments::CreateFromJSONDocumentsObj(J(R"({"documents": 5})"), ServerTime); }),
              R"(Invalid document - not an array: {"documents":5})");
    // With one document the valid index is 0, so 1 checks the upper bound exactly.
    EXPECT_EQ(MessageOf<EFirestoreDocument>([&] { single->Document(1); }), "Index out of bound for document list");
    EXPECT_EQ(MessageOf<EFirestoreDocument>([&] { single->Document(-1); }), "Index out of bound for document list");
}

TEST(FirestoreDocuments, IsJSONDocumentsObj)
{
    EXPECT_TRUE(TFirestoreDocuments::IsJSONDocumentsObj(J(R"({"documents": []})")));
    // A page with a token is not recognised here, although CreateFromJSONDocumentsObj reads it.
    // The test for this shape therefore must not be used to decide whether a paged answer can be
    // parsed.
    EXPECT_FALSE(TFirestoreDocuments::IsJSONDocumentsObj(J(R"({"documents": [], "nextPageToken": "t"})")));
    EXPECT_FALSE(TFirestoreDocuments::IsJSONDocumentsObj(J(R"({"name": "x"})")));
    EXPECT_FALSE(TFirestoreDocuments::IsJSONDocumentsObj(J(R"([])")));
}

TEST(FirestoreDocuments, EnumeratorWalksAndResets)
{
    const std::string page = "{\"documents\": [" + DocJson("d1") + ", " + DocJson("d2") + "]}";
    auto docs = TFirestoreDocuments::CreateFromJSONDocumentsObj(J(page.c_str()), ServerTime);
    // The caller owns the enumerator. It starts before the first document, so MoveNext has to be
    // called before Current gives anything but null.
    std::unique_ptr<TFirestoreDocsEnumerator> e = docs->GetEnumerator();
    EXPECT_EQ(e->Current(), nullptr);
    QStringList ids;
    while (e->MoveNext())
        ids << e->Current()->DocumentName(false);
    EXPECT_EQ(ids, QStringList({"d1", "d2"}));
    // Past the end Current is null again and a further MoveNext stays false; the walk does not
    // start over by itself.
    EXPECT_EQ(e->Current(), nullptr);
    EXPECT_FALSE(e->MoveNext());
    // Reset goes back to the position before the first document, not onto it, so MoveNext is
    // needed once more.
    e->Reset();
    ASSERT_TRUE(e->MoveNext());
    EXPECT_EQ(e->Current()->DocumentName(false), "d1");

    auto none = TFirestoreDocuments::CreateFromJSONDocumentsObj(TJSON::object(), ServerTime);
    EXPECT_FALSE(none->GetEnumerator()->MoveNext());
}

} // namespace
