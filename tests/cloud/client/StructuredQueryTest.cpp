// Structured queries and field filters: the JSON text the server gets and the descriptions
// that go into request ids.
#include "cloud/client/Document.h"
#include "tests/cloud/client/FirestoreTestUtil.h"
#include "cloud/client/StructuredQuery.h"

#include "tests/support/TestSupport.h"

#include <QLocale>
#include <gtest/gtest.h>

namespace {

// Sets the default locale for one test and restores the one the test main chose.
class TLocaleGuard {
public:
    // The member initialiser copies the current default before the body replaces it; reading the
    // default inside the body after setDefault would save the new locale, and the destructor would
    // then restore nothing.
    explicit TLocaleGuard(const char *Name) : fOld(QLocale()) { QLocale::setDefault(QLocale(QString::fromLatin1(Name))); }
    // Runs on every way out of the test's scope, a failed ASSERT included, so a changed decimal
    // sign can't leak into the descriptions that later tests compare.
    ~TLocaleGuard() { QLocale::setDefault(fOld); }

private:
    QLocale fOld;
};

// Goes through AsJSON on each call, so a test can change the query and ask again. The tests
// compare the serialised text and not parsed objects, which makes the order of the keys part of
// what is checked.
std::string Text(const IStructuredQueryPtr &q) { return JSONText(q->AsJSON()); }

TEST(StructuredQuery, ListenerQueryOfTheSynchronisation)
{
    // The zone is fixed before the local time below is made. On 12 March 2025 Zurich is still on
    // winter time, one hour ahead of UTC, so 10:00 local has to arrive in the JSON as 09:00Z on
    // any machine.
    TZoneGuard zone("Europe/Zurich");
    const QDateTime since(QDate(2025, 3, 12), QTime(10, 0, 0));
    IStructuredQueryPtr q = TStructuredQuery::CreateForCollection("syncs", false)
                                ->QueryForFieldFilter(TQueryFilter::TimestampFieldFilter("Updated", woGreaterThan, since))
                                ->OrderBy("Updated", odAscending);
    const std::string expected =
        R"({"structuredQuery":{"from":[{"collectionId":"syncs","allDescendants":false}],)"
        R"("where":{"fieldFilter":{"field":{"fieldPath":"Updated"},"op":"GREATER_THAN","value":{"timestampValue":"2025-03-12T09:00:00.000Z"}}},)"
        R"("orderBy":[{"field":{"fieldPath":"Updated"},"direction":"ASCENDING"}]}})";
    EXPECT_EQ(Text(q), expected);
    // Asking again gives the same text (the query is subscribed again after a reconnect).
    EXPECT_EQ(Text(q), expected);
    // The description keeps the local time, 10:00:00, while the JSON above has 09:00 UTC. It also
    // leaves out the allDescendants flag, so two queries that differ just there would share this
    // text.
    EXPECT_EQ(q->GetInfo(), "syncs{Updated>12.03.2025 10:00:00}[OrderBy:Updated ASC]");
    // Each flag follows a part that was set above: collection, filter and order are there, while
    // Select, StartAt and EndAt were not called.
    EXPECT_TRUE(q->HasColSelector());
    EXPECT_TRUE(q->HasFilter());
    EXPECT_TRUE(q->HasOrder());
    EXPECT_FALSE(q->HasSelect());
    EXPECT_FALSE(q->HasStartAt());
    EXPECT_FALSE(q->HasEndAt());
}

TEST(StructuredQuery, AllPartsInTheirOrder)
{
    // A cursor is sent as bare values without field names, so the position of a value decides
    // which OrderBy it belongs to. Updated therefore comes before Name here, as in the two OrderBy
    // calls below; the end cursor has just the first of them.
    auto cursor = TFirestoreDocument::CreateCursor("p");
    cursor->AddOrUpdateField("Updated", J(R"({"timestampValue": "2025-01-01T00:00:00Z"})"));
    cursor->AddOrUpdateField("Name", TFirestoreValue::SetString("M"));
    auto end = TFirestoreDocument::CreateCursor("p");
    end->AddOrUpdateField("Updated", J(R"({"timestampValue": "2026-01-01T00:00:00Z"})"));
    // Built in another order than the parts are written.
    IStructuredQueryPtr q = TStructuredQuery::Create()
                                ->Collection("", true)
                                ->Limit(10)
                                ->Offset(5)
                                ->EndAt(end, false)
                                ->StartAt(cursor, true)
                                ->OrderBy("Updated", odDescending)
                                ->OrderBy("Name", odUnspecified)
                                ->QueryForCompositeFilter(coAnd, {TQueryFilter::IntegerFieldFilter("a", woEqual, 1),
                                                                  TQueryFilter::StringFieldFilter("b", woGreaterThan, "x"),
                                                                  TQueryFilter::BooleanFieldFilter("c", woNotEqual, false)})
                                ->Select({"Name", "Updated"});
    // The text has a fixed order whatever the calls did: select, from, where, orderBy, startAt,
    // endAt, offset, limit. An empty collection name drops the collectionId key and leaves
    // allDescendants alone. Integers travel as strings ("1") but booleans as plain JSON values.
    // The second argument of StartAt and EndAt comes out as "before".
    EXPECT_EQ(Text(q),
              R"({"structuredQuery":{"select":{"fields":[{"fieldPath":"Name"},{"fieldPath":"Updated"}]},)"
              R"("from":[{"allDescendants":true}],)"
              R"("where":{"compositeFilter":{"op":"AND","filters":[)"
              R"({"fieldFilter":{"field":{"fieldPath":"a"},"op":"EQUAL","value":{"integerValue":"1"}}},)"
              R"({"fieldFilter":{"field":{"fieldPath":"b"},"op":"GREATER_THAN","value":{"stringValue":"x"}}},)"
              R"({"fieldFilter":{"field":{"fieldPath":"c"},"op":"NOT_EQUAL","value":{"booleanValue":false}}}]}},)"
              R"("orderBy":[{"field":{"fieldPath":"Updated"},"direction":"DESCENDING"},{"field":{"fieldPath":"Name"},"direction":"DIRECTION_UNSPECIFIED"}],)"
              R"("startAt":{"values":[{"timestampValue":"2025-01-01T00:00:00Z"},{"stringValue":"M"}],"before":true},)"
              R"("endAt":{"values":[{"timestampValue":"2026-01-01T00:00:00Z"}],"before":false},)"
              R"("offset":5,"limit":10}})");
    // In contrast to the JSON, the description grows in the order of the calls, so limit comes
    // first and the filter last. Its leading space belongs to " limit: 10", because the empty
    // collection name adds nothing in front. Select leaves no trace in it.
    EXPECT_EQ(q->GetInfo(), QString::fromUtf8(" limit: 10 offset: 5 endAt startAt[OrderBy:Updated DESC][OrderBy:Name ?]"
                                              "{a=1+b>x+c\u22600}"));
    EXPECT_TRUE(q->HasSelect());
    EXPECT_TRUE(q->HasStartAt());
    EXPECT_TRUE(q->HasEndAt());
}

TEST(StructuredQuery, LaterCallsReplaceOrAppend)
{
    // Each of these parts is given twice. In the JSON the later one wins: field B, collection two
    // and the filter on y. Two filters are thus not combined by calling QueryForFieldFilter again;
    // that takes QueryForCompositeFilter.
    IStructuredQueryPtr q = TStructuredQuery::CreateForSelect({"A"})
                                ->Select({"B"})
                                ->Collection("one", false)
                                ->Collection("two", false)
                                ->QueryForFieldFilter(TQueryFilter::IntegerFieldFilter("x", woLessThan, 1))
                                ->QueryForFieldFilter(TQueryFilter::IntegerFieldFilter("y", woLessThan, 2));
    const std::string before = Text(q);
    EXPECT_EQ(before,
              R"({"structuredQuery":{"select":{"fields":[{"fieldPath":"B"}]},"from":[{"collectionId":"two","allDescendants":false}],)"
              R"("where":{"fieldFilter":{"field":{"fieldPath":"y"},"op":"LESS_THAN","value":{"integerValue":"2"}}}}})");
    // The collection sets the description; filters append to it.
    EXPECT_EQ(q->GetInfo(), "two{x<1}{y<2}");
    // An order added later goes behind the filter, where the REST form has it.
    q->OrderBy("y", odAscending);
    // The result of the OrderBy call was dropped, yet the order shows up here: the builder methods
    // change the query object itself and don't return an altered copy.
    EXPECT_EQ(Text(q),
              R"({"structuredQuery":{"select":{"fields":[{"fieldPath":"B"}]},"from":[{"collectionId":"two","allDescendants":false}],)"
              R"("where":{"fieldFilter":{"field":{"fieldPath":"y"},"op":"LESS_THAN","value":{"integerValue":"2"}}},)"
              R"("orderBy":[{"field":{"fieldPath":"y"},"direction":"ASCENDING"}]}})");
}

TEST(StructuredQuery, LimitAndOffsetOnlyAboveZero)
{
    // Tail is what has to follow the "from" array, up to the two braces that close the text; an
    // empty Tail means that neither key is written.
    struct Case {
        int Limit, Offset;
        const char *Tail;
    };
    // Zero and negative numbers both mean "not set". In the last row offset stands before limit
    // although Limit is called first, so the writing order is fixed here as well.
    const Case cases[] = {
        {0, 0, ""},
        {-1, -1, ""},
        {3, 0, R"(,"limit":3)"},
        {0, 2, R"(,"offset":2)"},
        {1, 1, R"(,"offset":1,"limit":1)"},
    };
    for (const Case &c : cases) {
        IStructuredQueryPtr q = TStructuredQuery::CreateForCollection("c")->Limit(c.Limit)->Offset(c.Offset);
        // Example for {3, 0}: the from array, then ,"limit":3 and then the braces for
        // structuredQuery and the outer object. The case is named as "3/0" when it fails.
        EXPECT_EQ(Text(q), std::string(R"({"structuredQuery":{"from":[{"collectionId":"c","allDescendants":false}])") +
                               c.Tail + "}}")
            << c.Limit << "/" << c.Offset;
    }
    // Without any part the structuredQuery object is still written, just empty.
    EXPECT_EQ(Text(TStructuredQuery::Create()), R"({"structuredQuery":{}})");
}

TEST(StructuredQuery, OperatorTexts)
{
    struct Case {
        TWhereOperator Op;
        const char *JSON;
        const char *Info;
    };
    const Case cases[] = {
        {woUnspecific, "OPERATOR_UNSPECIFIED", "?"},
        {woLessThan, "LESS_THAN", "<"},
        {woLessThanOrEqual, "LESS_THAN_OR_EQUAL", "\u2264"},
        {woGreaterThan, "GREATER_THAN", ">"},
        {woGreaterThanOrEqual, "GREATER_THAN_OR_EQUAL", "\u2265"},
        {woEqual, "EQUAL", "="},
        {woNotEqual, "NOT_EQUAL", "\u2260"},
        {woArrayContains, "ARRAY_CONTAINS", "\u2208"},
        {woInArray, "IN", "\u220B"},
        {woArrayContainsAny, "ARRAY_CONTAINS_ANY", "\u2258"},
        {woNotInArray, "NOT_IN", "\u220C"},
    };
    for (const Case &c : cases) {
        // The integer 5 is used with the array operators too. The filter writes the operator it is
        // given and does not check that the value suits it.
        IQueryFilterPtr f = TQueryFilter::IntegerFieldFilter("n", c.Op, 5);
        EXPECT_EQ(f->AsJSON().at("op").get<std::string>(), c.JSON);
        EXPECT_EQ(f->GetInfo(), QStringLiteral("n") + QString::fromUtf8(c.Info) + QStringLiteral("5"));
    }
    // The unspecific value has texts of its own, "OPERATOR_UNSPECIFIED" and "?", so it too can be
    // written and described.
    EXPECT_EQ(CompostiteOperationJSON(coUnspecific), "OPERATOR_UNSPECIFIED");
    EXPECT_EQ(CompostiteOperationInfo(coUnspecific), "?");
    EXPECT_EQ(CompostiteOperationJSON(coAnd), "AND");
    EXPECT_EQ(CompostiteOperationInfo(coAnd), "+");
    EXPECT_EQ(OrderDirectionJSON(odAscending), "ASCENDING");
    EXPECT_EQ(OrderDirectionInfo(odDescending), "DESC");
    EXPECT_EQ(OrderDirectionInfo(odUnspecified), "?");
}

TEST(QueryFilter, ValuesAndDescriptions)
{
    TZoneGuard zone("Europe/Zurich");
    struct Case {
        IQueryFilterPtr Filter;
        const char *Value;
        const char *Info;
    };
    const Case cases[] = {
        {TQueryFilter::IntegerFieldFilter("f", woEqual, Q_INT64_C(-9007199254740993)),
         R"({"integerValue":"-9007199254740993"})", "f=-9007199254740993"},
        {TQueryFilter::DoubleFieldFilter("f", woLessThan, 1234.5), R"({"doubleValue":"1234.5"})", "f<1234.5"},
        {TQueryFilter::DoubleFieldFilter("f", woLessThan, 0.1), R"({"doubleValue":"0.1"})", "f<0.1"},
        {TQueryFilter::StringFieldFilter("f", woNotEqual, QString::fromUtf8("ä b")), R"({"stringValue":"\u00e4 b"})",
         "f\u2260\u00e4 b"},
        {TQueryFilter::BooleanFieldFilter("f", woEqual, true), R"({"booleanValue":true})", "f=-1"},
        {TQueryFilter::BooleanFieldFilter("f", woEqual, false), R"({"booleanValue":false})", "f=0"},
        {TQueryFilter::TimestampFieldFilter("f", woGreaterThanOrEqual, QDateTime(QDate(2025, 7, 1), QTime(0, 0))),
         R"({"timestampValue":"2025-06-30T22:00:00.000Z"})", "f\u226501.07.2025"},
        {TQueryFilter::TimestampFieldFilter("f", woLessThan, QDateTime(QDate(2025, 1, 2), QTime(3, 4, 5), Qt::UTC)),
         R"({"timestampValue":"2025-01-02T03:04:05.000Z"})", "f<02.01.2025 04:04:05"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(JSONText(c.Filter->AsJSON().at("value")), c.Value);
        // The filter gives the bare object with field, op and value. The surrounding "fieldFilter"
        // key is added by the query, as the whole-query texts above show.
        EXPECT_EQ(c.Filter->AsJSON().at("field"), J(R"({"fieldPath": "f"})"));
        EXPECT_EQ(c.Filter->GetInfo(), QString::fromUtf8(c.Info));
    }
}

TEST(QueryFilter, DescriptionFollowsTheLocaleAndJSONDoesNot)
{
    // German writes a decimal comma. The description may follow it, but the JSON has to keep the
    // point, or the server would get a number in another notation. The description also has no
    // thousands separator.
    TLocaleGuard locale("de_DE");
    IQueryFilterPtr f = TQueryFilter::DoubleFieldFilter("Rate", woGreaterThan, 1234.5);
    EXPECT_EQ(JSONText(f->AsJSON()), R"({"field":{"fieldPath":"Rate"},"op":"GREATER_THAN","value":{"doubleValue":"1234.5"}})");
    EXPECT_EQ(f->GetInfo(), "Rate>1234,5");
}

TEST(QueryFilter, CreateWithPairs)
{
    // The three arguments feed the description alone: the JSON stays empty until AddPair fills it
    // key by key, and the pairs in turn leave the description as it was.
    std::shared_ptr<TQueryFilter> f = TQueryFilter::Create("Owner", "Anna", woEqual);
    EXPECT_EQ(JSONText(f->AsJSON()), "{}");
    f->AddPair("field", J(R"({"fieldPath": "Owner"})"));
    f->AddPair("op", QStringLiteral("EQUAL"));
    f->AddPair("value", TFirestoreValue::SetString("Anna"));
    EXPECT_EQ(f->GetInfo(), "Owner=Anna");
    IStructuredQueryPtr q = TStructuredQuery::CreateForCollection("people")->QueryForFieldFilter(f);
    EXPECT_EQ(Text(q),
              R"({"structuredQuery":{"from":[{"collectionId":"people","allDescendants":false}],)"
              R"("where":{"fieldFilter":{"field":{"fieldPath":"Owner"},"op":"EQUAL","value":{"stringValue":"Anna"}}}}})");
    // The query keeps its own copy of the filter.
    f->AddPair("op", QStringLiteral("LESS_THAN"));
    // The quotes belong to the search text: without them "NOT_EQUAL" would match as well.
    EXPECT_NE(Text(q).find("\"EQUAL\""), std::string::npos);
}

} // namespace
