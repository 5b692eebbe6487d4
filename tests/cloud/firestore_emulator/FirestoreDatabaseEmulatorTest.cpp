// Every database operation, asynchronous and blocking, against Google's Firestore emulator:
// reads and lists with paging, creates, insert-or-update, patches with masks, deletes, queries,
// read transactions and commits (with the synchronisation's write: the document together with
// the server-time transform of "Updated"), and the refusals of the server.
#include "tests/cloud/firestore_emulator/EmulatorSupport.h"

#include "cloud/client/StructuredQuery.h"
#include "cloud/client/WriteTransaction.h"

#include <atomic>
#include <thread>

using namespace EmulatorTest;

namespace {

// Writes the tagged value out directly, in the form Firestore uses on the wire; the two helpers
// below go through TFirestoreValue.
TJSON Bool(bool b) { return TJSON{{"booleanValue", b}}; }
TJSON Int(qint64 n) { return TFirestoreValue::SetInteger(n); }
TJSON Str(const QString &s) { return TFirestoreValue::SetString(s); }

// The values of an integer field of each document, in list order.
std::vector<qint64> IntsOf(const IFirestoreDocumentsPtr &Docs, const QString &Field)
{
    // Docs is dereferenced by the loop, so it must not be null; an empty list gives an empty
    // vector.
    std::vector<qint64> values;
    for (const IFirestoreDocumentPtr &d : *Docs)
        values.push_back(d->GetInt64Value(Field));
    return values;
}

// The last path segment of each document, in list order, which keeps the expected lists short and
// free of the collection name made up for each test.
QStringList IdsOf(const IFirestoreDocumentsPtr &Docs)
{
    QStringList ids;
    for (const IFirestoreDocumentPtr &d : *Docs)
        ids << d->DocumentName(false);
    return ids;
}

} // namespace

// ---------------------------------------------------------------- insert-or-update and get

TEST_F(FirestoreEmulator, InsertOrUpdateAndGetBlocking)
{
    // The 250 milliseconds are there to show that fractions of a second survive the way to the
    // server and back.
    const QDateTime stamp(QDate(2025, 3, 12), QTime(9, 15, 30, 250), Qt::UTC);
    auto doc = NewDoc(QStringLiteral("doc1"),
                      {{"Text", Str(QString::fromUtf8("Grüezi \"mitenand\"\n\t€"))},
                       {"Count", Int(42)},
                       {"Big", Int(Q_INT64_C(9007199254740993))},
                       {"Ratio", TFirestoreValue::SetDouble(0.1)},
                       {"Flag", Bool(true)},
                       {"Stamp", TFirestoreValue::SetTimeStamp(stamp)},
                       {"Pos", TFirestoreValue::SetMap({TFirestoreValue::SetPair("X", Int(1)),
                                                        TFirestoreValue::SetPair("Y", Str("a"))})},
                       {"List", TFirestoreValue::SetArray({Int(1), Str("b")})}});
    // This form takes the target path from the document itself; the one further down gets it as an
    // argument.
    const IFirestoreDocumentPtr written = Db->InsertOrUpdateDocumentSynchronous(doc);
    ASSERT_TRUE(written);
    EXPECT_EQ(written->DocumentName(true), FullName({Coll, "doc1"}));
    EXPECT_TRUE(written->CreateTime().isValid());
    EXPECT_TRUE(written->UpdateTime().isValid());

    // A get returns a list even for the path of a single document, so success here means a list of
    // exactly one.
    const IFirestoreDocumentsPtr read = Db->GetSynchronous({Coll, "doc1"});
    ASSERT_TRUE(read);
    ASSERT_EQ(read->Count(), 1);
    const IFirestoreDocumentPtr back = read->Document(0);
    // Both sides are answers of the server, so the comparison does not depend on the order in
    // which the fields were sent.
    EXPECT_EQ(back->AllFields(), written->AllFields());
    // The map and the array count as one field each, whatever they contain.
    EXPECT_EQ(back->CountFields(), 8);
    // Quotes, line break, tab, umlaut and euro sign have to pass through JSON escaping and UTF-8
    // in both directions.
    EXPECT_EQ(back->GetStringValue("Text"), QString::fromUtf8("Grüezi \"mitenand\"\n\t€"));
    EXPECT_EQ(back->GetIntegerValue("Count"), 42);
    // 9007199254740993 is 2^53 + 1, the first positive integer that a double cannot hold. A detour
    // through a double would give ...992 here.
    EXPECT_EQ(back->GetInt64Value("Big"), Q_INT64_C(9007199254740993));
    // Exact comparison is intended: the number must come back as the same double, not merely a
    // close one.
    EXPECT_EQ(back->GetDoubleValue("Ratio"), 0.1);
    EXPECT_TRUE(back->GetBoolValue("Flag"));
    EXPECT_EQ(back->GetTimeStampValue("Stamp"), stamp);
    // Indexes start at 0: "X" is entry 0 of the map and "Y" entry 1. The same holds for the array
    // in the next check.
    EXPECT_EQ(back->GetMapSubFieldName("Pos", 1), "Y");
    EXPECT_EQ(back->GetArrayValue("List", 1), "b");
    EXPECT_EQ(back->CreateTime(), written->CreateTime());

    // Writing again replaces the whole document: a field left out is gone.
    auto smaller = NewDoc(QStringLiteral("other-name-ignored"), {{"Count", Int(7)}});
    // The path argument decides the target, and the name the document was made with has no effect.
    const IFirestoreDocumentPtr replaced = Db->InsertOrUpdateDocumentSynchronous({Coll, "doc1"}, smaller);
    EXPECT_EQ(replaced->DocumentName(true), FullName({Coll, "doc1"}));
    const IFirestoreDocumentPtr after = Db->GetSynchronous({Coll, "doc1"})->Document(0);
    EXPECT_EQ(after->AllFields(), QStringList({"Count"}));
    EXPECT_EQ(after->GetIntegerValue("Count"), 7);
    // An unchanged creation time shows that the document was overwritten in place and not deleted
    // and made anew.
    EXPECT_EQ(after->CreateTime(), written->CreateTime());
}

// Runs both asynchronous writes and then reads their result, first as a single document and then
// as a list. Each step waits for the one before, because the later reads depend on the earlier
// writes.
TEST_F(FirestoreEmulator, InsertOrUpdateAndGetAsynchronous)
{
    // The callbacks hold a pointer to this object, so it has to outlive the operation; waiting
    // before going on ensures that.
    TOutcome own;
    Db->InsertOrUpdateDocument(NewDoc("a1", {{"N", Int(1)}}), {}, own.OnDocument(), own.OnError());
    ASSERT_TRUE(own.Wait());
    EXPECT_EQ(own.Errors, 0) << own.ErrorText.toStdString();
    EXPECT_EQ(own.Results, 1);
    // Without a path argument the description carries the full resource name. The form with a
    // path, below, shows the path parts joined by commas instead.
    EXPECT_EQ(own.Info, "Insert or update document for " + FullName({Coll, "a1"}));
    ASSERT_TRUE(own.Document);
    EXPECT_EQ(own.Document->GetIntegerValue("N"), 1);
    EXPECT_TRUE(own.Document->UpdateTime().isValid());

    TOutcome byPath;
    Db->InsertOrUpdateDocument({Coll, "a2"}, NewDoc("x", {{"N", Int(2)}}), {}, byPath.OnDocument(), byPath.OnError());
    ASSERT_TRUE(byPath.Wait());
    EXPECT_EQ(byPath.Errors, 0) << byPath.ErrorText.toStdString();
    EXPECT_EQ(byPath.Info, "Insert or update document for " + Coll + ",a2");
    EXPECT_EQ(byPath.Document->DocumentName(false), "a2");

    TOutcome get;
    Db->Get({Coll, "a2"}, {}, get.OnDocuments(), get.OnError());
    ASSERT_TRUE(get.Wait());
    EXPECT_EQ(get.Errors, 0) << get.ErrorText.toStdString();
    EXPECT_EQ(get.Info, "Get document for " + Coll + ",a2");
    ASSERT_TRUE(get.Documents);
    ASSERT_EQ(get.Documents->Count(), 1);
    EXPECT_EQ(get.Documents->Document(0)->GetIntegerValue("N"), 2);

    TOutcome list;
    Db->Get({Coll}, {}, list.OnDocuments(), list.OnError());
    ASSERT_TRUE(list.Wait());
    ASSERT_TRUE(list.Documents);
    // No order was asked for, and Firestore then sorts by document name, so "a1" comes first.
    EXPECT_EQ(IdsOf(list.Documents), QStringList({"a1", "a2"}));
    // The flag stays false once a callback has run on another thread, so one look at the end
    // covers every delivery so far.
    for (const TOutcome *o : {&own, &byPath, &get, &list})
        EXPECT_TRUE(o->OnMainThread);
}

// Absence is a normal outcome of a read: the result callback runs with a null list, and the
// blocking forms return null or false. Writes behave differently, see
// NotFoundOnInsertOrUpdateIsAnError.
TEST_F(FirestoreEmulator, MissingPathGivesNoDocumentsAndNoError)
{
    // This document makes the collection exist, so that the first path below lacks just the
    // document while the second lacks the collection as well.
    Db->InsertOrUpdateDocumentSynchronous(NewDoc("present", {{"N", Int(1)}}));
    const TRequestResourceParam missing[] = {{Coll, "absent"}, {Coll + "-none", "absent"}};
    for (const TRequestResourceParam &path : missing) {
        SCOPED_TRACE(path.join('/').toStdString());
        TOutcome o;
        Db->Get(path, {}, o.OnDocuments(), o.OnError());
        ASSERT_TRUE(o.Wait());
        // One result and no error: the null list itself is the message that nothing was found.
        EXPECT_EQ(o.Results, 1);
        EXPECT_EQ(o.Errors, 0) << o.ErrorText.toStdString();
        EXPECT_FALSE(o.Documents);

        EXPECT_FALSE(Db->GetSynchronous(path));

        IFirestoreDocumentsPtr docs = Db->GetSynchronous({Coll});
        ASSERT_TRUE(docs);
        // A failed append must leave the caller's list as it was, hence the count of one
        // afterwards.
        EXPECT_FALSE(Db->GetAndAddSynchronous(docs, path));
        EXPECT_EQ(docs->Count(), 1);
    }
    // A collection without documents is an empty list, not a missing path.
    const IFirestoreDocumentsPtr empty = Db->GetSynchronous({Coll + "-empty"});
    // Not null, unlike the missing documents above: a caller can tell "nothing in it" from "not
    // there" by the pointer alone.
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->Count(), 0);
    EXPECT_FALSE(empty->MorePagesToLoad());
}

// Five documents in pages of two make pages of 2, 2 and 1. The test follows the page token once by
// hand with the asynchronous form and then to the end with the blocking one.
TEST_F(FirestoreEmulator, ListsACollectionPageByPage)
{
    for (int i = 0; i < 5; ++i)
        Db->InsertOrUpdateDocumentSynchronous(NewDoc(QStringLiteral("d%1").arg(i), {{"N", Int(i)}}));
    const TQueryParams pageSize{{QStringLiteral("pageSize"), {QStringLiteral("2")}}};

    IFirestoreDocumentsPtr docs = Db->GetSynchronous({Coll}, pageSize);
    ASSERT_TRUE(docs);
    EXPECT_EQ(IdsOf(docs), QStringList({"d0", "d1"}));
    // Three documents are still to come, so the first page has to carry a token.
    ASSERT_TRUE(docs->MorePagesToLoad());

    // The next page, asynchronously, with the token of the first.
    TQueryParams next = pageSize;
    // The token is added to the parameters given, which is why a copy of pageSize is used; the
    // page size has to be sent again with each request.
    docs->AddPageTokenToNextQuery(next);
    EXPECT_EQ(next.value("pageToken"), QStringList({docs->PageToken()}));
    TOutcome page2;
    // The answer goes into a list of its own. docs still stands at the first page afterwards, so
    // the loop below fetches d2 and d3 again.
    Db->Get({Coll}, next, page2.OnDocuments(), page2.OnError());
    ASSERT_TRUE(page2.Wait());
    ASSERT_TRUE(page2.Documents) << page2.ErrorText.toStdString();
    EXPECT_EQ(IdsOf(page2.Documents), QStringList({"d2", "d3"}));

    // Blocking: every further page appended to the first.
    int rounds = 0;
    // Each append also moves the list's token forward, which is what ends the loop: two rounds,
    // adding d2 and d3, then d4. The limit of ten keeps a token that never runs out from hanging
    // the test.
    while (docs->MorePagesToLoad() && rounds++ < 10) {
        // Starts from the bare page size in each round so that the token of an earlier page is not
        // carried along.
        TQueryParams params = pageSize;
        docs->AddPageTokenToNextQuery(params);
        ASSERT_TRUE(Db->GetAndAddSynchronous(docs, {Coll}, params));
    }
    EXPECT_EQ(IdsOf(docs), QStringList({"d0", "d1", "d2", "d3", "d4"}));
    EXPECT_EQ(IntsOf(docs, "N"), std::vector<qint64>({0, 1, 2, 3, 4}));
    EXPECT_FALSE(docs->MorePagesToLoad());

    // An empty list to start with is made by the operation.
    IFirestoreDocumentsPtr fresh;
    // The list is passed by reference and is null here, so the call has to create it. One call
    // fetches one page, therefore two documents.
    ASSERT_TRUE(Db->GetAndAddSynchronous(fresh, {Coll}, pageSize));
    ASSERT_TRUE(fresh);
    EXPECT_EQ(fresh->Count(), 2);
}

// ---------------------------------------------------------------- create

TEST_F(FirestoreEmulator, CreateDocumentGivesServerMadeIds)
{
    // Only the collection is named. The server chooses the id and makes an empty document.
    const IFirestoreDocumentPtr first = Db->CreateDocumentSynchronous({Coll});
    ASSERT_TRUE(first);
    // The path inside the database has two parts, the collection and the new id; project and
    // database are not among them.
    EXPECT_EQ(first->DocumentPathWithinDatabase().size(), 2);
    EXPECT_EQ(first->DocumentPathWithinDatabase().first(), Coll);
    // Ids made by Firestore are 20 characters long.
    EXPECT_EQ(first->DocumentName(false).size(), 20);
    EXPECT_EQ(first->CountFields(), 0);

    TOutcome second;
    Db->CreateDocument({Coll}, {}, second.OnDocument(), second.OnError());
    ASSERT_TRUE(second.Wait());
    EXPECT_EQ(second.Errors, 0) << second.ErrorText.toStdString();
    EXPECT_EQ(second.Info, "Create document for " + Coll);
    ASSERT_TRUE(second.Document);
    // Two calls for the same collection must lead to two documents, which the count below confirms
    // on the server's side.
    EXPECT_NE(second.Document->DocumentName(false), first->DocumentName(false));

    const IFirestoreDocumentsPtr all = Db->GetSynchronous({Coll});
    ASSERT_TRUE(all);
    EXPECT_EQ(all->Count(), 2);

    // The caller's query parameters reach the server: a chosen id, then the refusal of a second
    // document with the same id.
    const TQueryParams chosen{{QStringLiteral("documentId"), {QStringLiteral("chosen")}}};
    // The id is free at this point, so the first request succeeds; the same parameters are then
    // used twice more to provoke the refusal.
    EXPECT_EQ(Db->CreateDocumentSynchronous({Coll}, chosen)->DocumentName(false), "chosen");
    TOutcome again;
    Db->CreateDocument({Coll}, chosen, again.OnDocument(), again.OnError());
    ASSERT_TRUE(again.Wait());
    EXPECT_EQ(again.Results, 0);
    EXPECT_EQ(again.Errors, 1);
    EXPECT_FALSE(again.ErrorText.isEmpty());
    EXPECT_NE(again.ErrorText, "Conflict"); // the server's message, not the bare status
    // The blocking form has no error callback and reports the same refusal as an exception.
    EXPECT_THROW(Db->CreateDocumentSynchronous({Coll}, chosen), EFirebaseResponse);
}

// ---------------------------------------------------------------- patch

TEST_F(FirestoreEmulator, PatchWritesOnlyTheMaskedFields)
{
    // The starting point for the traces below: a = 1, b = "x", c = true.
    Db->InsertOrUpdateDocumentSynchronous(NewDoc("p", {{"a", Int(1)}, {"b", Str("x")}, {"c", Bool(true)}}));

    // Blocking, by path: only "b" is written although the part also holds "a"; the answer holds
    // only the fields of Mask.
    auto part = NewDoc("p", {{"b", Str("y")}, {"a", Int(99)}});
    // The first list names the fields to write, the second the fields to return. The part carries
    // a = 99, yet the answer says a = 1, because "a" is in the second list alone.
    const IFirestoreDocumentPtr answer = Db->PatchDocumentSynchronous({Coll, "p"}, part, {"b"}, {"a"});
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->AllFields(), QStringList({"a"}));
    EXPECT_EQ(answer->GetIntegerValue("a"), 1);
    // The answer was cut down to "a", so the effect on "b" and "c" has to be read back separately.
    IFirestoreDocumentPtr now = Db->GetSynchronous({Coll, "p"})->Document(0);
    EXPECT_EQ(now->GetIntegerValue("a"), 1);
    EXPECT_EQ(now->GetStringValue("b"), "y");
    EXPECT_TRUE(now->GetBoolValue("c"));

    // Asynchronous, at the part's own path: a masked field that the part lacks is removed, a new
    // one is added; without Mask the answer holds every field.
    TOutcome o;
    // The mask names "c", which the part lacks, and "d", which it has: a, b, c becomes a, b, d.
    // Leaving a field out of the part but in the mask is thus the way to remove it.
    Db->PatchDocument(NewDoc("p", {{"d", Int(5)}}), {"c", "d"}, o.OnDocument(), o.OnError());
    ASSERT_TRUE(o.Wait());
    EXPECT_EQ(o.Errors, 0) << o.ErrorText.toStdString();
    EXPECT_EQ(o.Info, "Patch document for " + FullName({Coll, "p"}));
    ASSERT_TRUE(o.Document);
    EXPECT_EQ(o.Document->AllFields(), QStringList({"a", "b", "d"}));
    now = Db->GetSynchronous({Coll, "p"})->Document(0);
    EXPECT_EQ(now->AllFields(), QStringList({"a", "b", "d"}));
    EXPECT_EQ(now->GetIntegerValue("d"), 5);

    // The other two forms.
    EXPECT_EQ(Db->PatchDocumentSynchronous(NewDoc("p", {{"a", Int(2)}}), {"a"})->GetIntegerValue("a"), 2);
    TOutcome byPath;
    // Again the path argument wins over the document's own name. The trailing {"b"} limits the
    // answer and comes after the callbacks in the asynchronous form.
    Db->PatchDocument({Coll, "p"}, NewDoc("ignored", {{"b", Str("z")}}), {"b"}, byPath.OnDocument(), byPath.OnError(),
                      {"b"});
    ASSERT_TRUE(byPath.Wait());
    EXPECT_EQ(byPath.Info, "Patch document for " + Coll + ",p");
    ASSERT_TRUE(byPath.Document) << byPath.ErrorText.toStdString();
    EXPECT_EQ(byPath.Document->AllFields(), QStringList({"b"}));
    EXPECT_EQ(Db->GetSynchronous({Coll, "p"})->Document(0)->GetStringValue("b"), "z");
}

// ---------------------------------------------------------------- delete

TEST_F(FirestoreEmulator, DeleteInEveryForm)
{
    // One document for each of the three forms, so that none of them finds its target already
    // gone.
    for (const char *id : {"x1", "x2", "x3"})
        Db->InsertOrUpdateDocumentSynchronous(NewDoc(id, {{"N", Int(1)}}));

    TOutcome deleted;
    // The type of the result callback selects the form: this one delivers the path of the deleted
    // document, the next one the server's response.
    Db->Delete({Coll, "x1"}, {}, deleted.OnDeleted(), deleted.OnError());
    ASSERT_TRUE(deleted.Wait());
    EXPECT_EQ(deleted.Errors, 0) << deleted.ErrorText.toStdString();
    // The delivered path is the full resource name with a slash in front, so it cannot be compared
    // directly with DocumentName(true).
    EXPECT_EQ(deleted.DeletedPath, "/" + FullName({Coll, "x1"}));
    // A null list is how a get reports a missing document, so this proves that the delete took
    // effect.
    EXPECT_FALSE(Db->GetSynchronous({Coll, "x1"}));

    TOutcome resp;
    Db->Delete({Coll, "x2"}, {}, resp.OnResponse(), resp.OnError());
    ASSERT_TRUE(resp.Wait());
    EXPECT_EQ(resp.Info, "Delete document for " + Coll + ",x2");
    ASSERT_TRUE(resp.Response);
    EXPECT_TRUE(resp.Response->StatusOk());
    EXPECT_FALSE(Db->GetSynchronous({Coll, "x2"}));

    // The blocking form returns the response itself, and the caller looks at its status.
    const IFirebaseResponsePtr raw = Db->DeleteSynchronous({Coll, "x3"});
    EXPECT_TRUE(raw->StatusOk());
    EXPECT_FALSE(Db->GetSynchronous({Coll, "x3"}));
    // The emptied collection still reads as an empty list and not as null.
    EXPECT_EQ(Db->GetSynchronous({Coll})->Count(), 0);
    EXPECT_TRUE(deleted.OnMainThread && resp.OnMainThread);
}

// ---------------------------------------------------------------- queries

TEST_F(FirestoreEmulator, RunQueryFiltersOrdersAndLimits)
{
    // The data for the cases below: n runs from 1 to 5 and Kind is "a" for the odd numbers 1, 3, 5
    // and "b" for 2 and 4.
    for (int n = 1; n <= 5; ++n)
        Db->InsertOrUpdateDocumentSynchronous(
            NewDoc(QStringLiteral("q%1").arg(n), {{"n", Int(n)}, {"Kind", Str(n % 2 ? "a" : "b")}}));
    // A document of another collection never shows up.
    Db->InsertOrUpdateDocumentSynchronous(TFirestoreDocument::Create({Coll + "-other", "z"}, ProjectID)
                                              ->AddOrUpdateField("n", Int(9)));

    // A query and the values of "n" it must return, in order. Each case runs in both forms against
    // the same expectation.
    struct TCase {
        const char *Name;
        IStructuredQueryPtr Query;
        std::vector<qint64> Expected;
    };
    // Worked out from the data: n > 2 downwards gives 5, 4, 3; Kind "a" with n >= 3 leaves 3 and
    // 5; skipping one and taking two of 1 to 5 gives 2, 3.
    const TCase cases[] = {
        {"greater, descending",
         TStructuredQuery::CreateForCollection(Coll)
             ->QueryForFieldFilter(TQueryFilter::IntegerFieldFilter("n", woGreaterThan, 2))
             ->OrderBy("n", odDescending),
         {5, 4, 3}},
        {"composite and",
         TStructuredQuery::CreateForCollection(Coll)
             ->QueryForCompositeFilter(coAnd, {TQueryFilter::StringFieldFilter("Kind", woEqual, "a"),
                                               TQueryFilter::IntegerFieldFilter("n", woGreaterThanOrEqual, 3)})
             ->OrderBy("n", odAscending),
         {3, 5}},
        {"offset and limit", TStructuredQuery::CreateForCollection(Coll)->OrderBy("n", odAscending)->Offset(1)->Limit(2),
         {2, 3}},
        {"nothing matches",
         TStructuredQuery::CreateForCollection(Coll)->QueryForFieldFilter(
             TQueryFilter::IntegerFieldFilter("n", woGreaterThan, 100)),
         {}},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        const IFirestoreDocumentsPtr blocking = Db->RunQuerySynchronous(c.Query);
        // This holds for the case without matches too: the answer is then an empty list and not
        // null.
        ASSERT_TRUE(blocking);
        EXPECT_EQ(IntsOf(blocking, "n"), c.Expected);

        // Made anew for each case, since its counters would otherwise still show the previous
        // delivery and end the wait at once.
        TOutcome o;
        Db->RunQuery(c.Query, o.OnDocuments(), o.OnError());
        ASSERT_TRUE(o.Wait());
        EXPECT_EQ(o.Errors, 0) << o.ErrorText.toStdString();
        EXPECT_EQ(o.Info, "Run query for " + c.Query->GetInfo());
        ASSERT_TRUE(o.Documents);
        EXPECT_EQ(IntsOf(o.Documents, "n"), c.Expected);
        EXPECT_TRUE(o.OnMainThread);
    }
}

TEST_F(FirestoreEmulator, RunQueryUnderAParentDocument)
{
    // A sub-collection name of this test's own, so the query over all of them sees only ours.
    const QString sub = Coll + QStringLiteral("sub");
    // The parents p1 and p2 are never written themselves. Firestore allows documents below a path
    // where no document exists, and the queries have to work there as well.
    Db->InsertOrUpdateDocumentSynchronous(
        TFirestoreDocument::Create({Coll, "p1", sub, "x"}, ProjectID)->AddOrUpdateField("n", Int(1)));
    Db->InsertOrUpdateDocumentSynchronous(
        TFirestoreDocument::Create({Coll, "p2", sub, "y"}, ProjectID)->AddOrUpdateField("n", Int(2)));
    // This one lies two levels down, in a collection of the same name below "x", to tell direct
    // children from descendants.
    Db->InsertOrUpdateDocumentSynchronous(
        TFirestoreDocument::Create({Coll, "p1", sub, "x", sub, "deep"}, ProjectID)->AddOrUpdateField("n", Int(3)));

    // The parent path limits the query to collections directly under it: "x" is found, "deep" is
    // not, although its path also begins with p1.
    const IFirestoreDocumentsPtr underP1 = Db->RunQuerySynchronous({Coll, "p1"}, TStructuredQuery::CreateForCollection(sub));
    EXPECT_EQ(IdsOf(underP1), QStringList({"x"}));

    TOutcome o;
    Db->RunQuery({Coll, "p2"}, TStructuredQuery::CreateForCollection(sub), o.OnDocuments(), o.OnError());
    ASSERT_TRUE(o.Wait());
    ASSERT_TRUE(o.Documents) << o.ErrorText.toStdString();
    EXPECT_EQ(IdsOf(o.Documents), QStringList({"y"}));
    // The full path shows that the result comes from below p2, which the id alone would not.
    EXPECT_EQ(o.Documents->Document(0)->DocumentPathWithinDatabase(), QStringList({Coll, "p2", sub, "y"}));

    // With descendants, from the root: the collections of that name at any depth.
    const IFirestoreDocumentsPtr all =
        Db->RunQuerySynchronous(TStructuredQuery::CreateForCollection(sub, true)->OrderBy("n", odAscending));
    // The order follows n = 1, 2, 3 and not the depth, so "deep" comes last because of its value.
    EXPECT_EQ(IdsOf(all), QStringList({"x", "y", "deep"}));
}

TEST_F(FirestoreEmulator, RefusedQueryReportsTheServersMessage)
{
    // An operator the server does not know.
    const IStructuredQueryPtr bad =
        TStructuredQuery::CreateForCollection(Coll)->QueryForFieldFilter(TQueryFilter::IntegerFieldFilter("n", woUnspecific, 1));
    // The message has to be examined as well, so the exception is caught by hand, and the line
    // after the call turns a missing exception into a failure.
    try {
        Db->RunQuerySynchronous(bad);
        ADD_FAILURE() << "no exception";
    } catch (const EFirebaseResponse &e) {
        // Only a word of the message is checked, so that a change in the server's wording does not
        // break the test.
        EXPECT_TRUE(e.Message().contains("operator")) << e.what();
    }
    TOutcome o;
    // The same query object is used again: running it does not consume it.
    Db->RunQuery(bad, o.OnDocuments(), o.OnError());
    ASSERT_TRUE(o.Wait());
    EXPECT_EQ(o.Results, 0);
    EXPECT_EQ(o.Errors, 1);
    // The error callback gets the same description that a success would have carried, so a log
    // line can name the query that failed.
    EXPECT_EQ(o.Info, "Run query for " + bad->GetInfo());
    EXPECT_TRUE(o.ErrorText.contains("operator")) << o.ErrorText.toStdString();
}

// ---------------------------------------------------------------- transactions

TEST_F(FirestoreEmulator, BeginReadTransaction)
{
    // The id of the new transaction is returned by value, and an empty one would mean that the
    // server gave none.
    const TFirestoreReadTransaction blocking = Db->BeginReadTransactionSynchronous();
    EXPECT_FALSE(blocking.isEmpty());
    TOutcome o;
    Db->BeginReadTransaction(o.OnTransaction(), o.OnError());
    ASSERT_TRUE(o.Wait());
    EXPECT_EQ(o.Errors, 0) << o.ErrorText.toStdString();
    EXPECT_FALSE(o.Transaction.isEmpty());
    // Each call opens a transaction of its own, so the two ids must differ.
    EXPECT_NE(o.Transaction, blocking);
    EXPECT_TRUE(o.OnMainThread);
}

// The synchronisation's write: the document and the server's time in "Updated", in one commit.
TEST_F(FirestoreEmulator, SyncWriteWithServerTimeInOneCommit)
{
    // Both forms go through the same checks. The new id in each round keeps the second round from
    // finding the document of the first.
    for (const bool async : {false, true}) {
        SCOPED_TRACE(async ? "asynchronous" : "blocking");
        const QString id = TFirebaseHelpers::CreateAutoID(TFirebaseHelpers::FSPUSHID);
        // This overload takes the database object in place of the project name.
        auto doc = TFirestoreDocument::Create({Coll, "-account", "syncs", id}, *Db);
        doc->AddOrUpdateField("Op", Int(3));
        doc->AddOrUpdateField("Text", Str(QString::fromUtf8("Büro")));
        IFirestoreWriteTransactionPtr transaction = Db->BeginWriteTransaction();
        transaction->UpdateDoc(doc);
        // "Updated" is not a field of the document. The value is filled in by the server during
        // the commit, so the clock of the client plays no part.
        transaction->TransformDoc(doc->DocumentName(true), TFirestoreDocTransform::Create()->SetServerTime("Updated"));
        ASSERT_EQ(transaction->NumberOfTransactions(), 2u);

        // Declared outside the branches because the outcome object ends with its own; the shared
        // pointer keeps the answer for the checks that follow.
        IFirestoreCommitTransactionPtr commit;
        if (async) {
            TOutcome o;
            Db->CommitWriteTransaction(transaction, o.OnCommit(), o.OnError());
            ASSERT_TRUE(o.Wait());
            ASSERT_EQ(o.Errors, 0) << o.ErrorText.toStdString();
            EXPECT_TRUE(o.OnMainThread);
            commit = o.Commit;
        } else {
            commit = Db->CommitWriteTransactionSynchronous(transaction);
        }
        ASSERT_TRUE(commit);
        // One result for each write, in the order of the writes: 0 is the update, 1 the transform.
        ASSERT_EQ(commit->NoUpdates(), 2u);
        EXPECT_TRUE(commit->CommitTime().isValid());
        EXPECT_TRUE(commit->UpdateTime(0).isValid());
        EXPECT_TRUE(commit->UpdateTime(1).isValid());

        const IFirestoreDocumentsPtr read = Db->GetSynchronous({Coll, "-account", "syncs", id});
        ASSERT_TRUE(read);
        const IFirestoreDocumentPtr stored = read->Document(0);
        // Two of the fields were sent with the document; the third can only stem from the
        // transform, which shows that both writes reached the same document.
        EXPECT_EQ(stored->AllFields(), QStringList({"Op", "Text", "Updated"}));
        EXPECT_EQ(stored->GetIntegerValue("Op"), 3);
        EXPECT_EQ(stored->GetStringValue("Text"), QString::fromUtf8("Büro"));
        EXPECT_EQ(stored->FieldTypeByName("Updated"), fftTimeStamp);
        // The time of the request, set by the server, not later than its commit.
        EXPECT_LE(stored->GetTimeStampValue("Updated"), commit->CommitTime());
        // The time reported for the write is the one stored with the document, so a client can
        // take it from the commit without reading again.
        EXPECT_EQ(stored->UpdateTime(), commit->UpdateTime(0));
    }
}

// Mixes three kinds of write in one commit, two of them on the same document, so that the order of
// application shows in the values.
TEST_F(FirestoreEmulator, CommitWithADeleteAndAPatch)
{
    Db->InsertOrUpdateDocumentSynchronous(NewDoc("gone", {{"N", Int(1)}}));
    Db->InsertOrUpdateDocumentSynchronous(NewDoc("kept", {{"a", Int(1)}, {"b", Int(2)}}));

    IFirestoreWriteTransactionPtr transaction = Db->BeginWriteTransaction();
    transaction->DeleteDoc(FullName({Coll, "gone"}));
    // The mask admits "b" alone. The 10 given for "a" must be ignored, which the increment that
    // follows makes visible.
    transaction->PatchDoc(NewDoc("kept", {{"b", Int(20)}, {"a", Int(10)}}), {"b"});
    // Expected is 1 + 5 = 6, from the stored value. Had the patch let its 10 through, the result
    // would be 15.
    transaction->TransformDoc(FullName({Coll, "kept"}), TFirestoreDocTransform::Create()->Increment("a", Int(5)));
    const IFirestoreCommitTransactionPtr commit = Db->CommitWriteTransactionSynchronous(transaction);

    // The delete's result has no update time; that is no error.
    ASSERT_EQ(commit->NoUpdates(), 3u);
    EXPECT_FALSE(commit->UpdateTime(0).isValid());
    EXPECT_TRUE(commit->UpdateTime(1).isValid());
    EXPECT_FALSE(Db->GetSynchronous({Coll, "gone"}));
    const IFirestoreDocumentPtr kept = Db->GetSynchronous({Coll, "kept"})->Document(0);
    EXPECT_EQ(kept->GetIntegerValue("a"), 6);
    EXPECT_EQ(kept->GetIntegerValue("b"), 20);

    // The same for the asynchronous form: a lone delete.
    IFirestoreWriteTransactionPtr lone = Db->BeginWriteTransaction();
    lone->DeleteDoc(FullName({Coll, "kept"}));
    TOutcome o;
    Db->CommitWriteTransaction(lone, o.OnCommit(), o.OnError());
    ASSERT_TRUE(o.Wait());
    EXPECT_EQ(o.Errors, 0) << o.ErrorText.toStdString();
    ASSERT_TRUE(o.Commit);
    // A result is counted even when it carries no time, so a lone delete yields one and not zero.
    EXPECT_EQ(o.Commit->NoUpdates(), 1u);
    EXPECT_FALSE(Db->GetSynchronous({Coll, "kept"}));
}

// Pairs a valid write with an invalid one to show that a commit is applied as a whole or not at
// all.
TEST_F(FirestoreEmulator, RefusedCommitReportsTheServersMessage)
{
    Db->InsertOrUpdateDocumentSynchronous(NewDoc("stays", {{"N", Int(1)}}));
    IFirestoreWriteTransactionPtr transaction = Db->BeginWriteTransaction();
    // Placed before the faulty write on purpose: if writes were applied one by one, "stays" would
    // already hold 2 when the refusal comes.
    transaction->UpdateDoc(NewDoc("stays", {{"N", Int(2)}}));
    // Not a full resource name, so the server refuses the request and quotes the name, which gives
    // the message something to be recognised by.
    transaction->DeleteDoc(QStringLiteral("bogus/name"));
    try {
        Db->CommitWriteTransactionSynchronous(transaction);
        ADD_FAILURE() << "no exception";
    } catch (const EFirebaseResponse &e) {
        EXPECT_TRUE(e.Message().contains("bogus/name")) << e.what();
    }
    TOutcome o;
    // Commits the same transaction once more. The refused attempt has left its writes in place, so
    // the server refuses again for the same reason.
    Db->CommitWriteTransaction(transaction, o.OnCommit(), o.OnError());
    ASSERT_TRUE(o.Wait());
    EXPECT_EQ(o.Results, 0);
    EXPECT_EQ(o.Errors, 1);
    EXPECT_EQ(o.Info, "Commit transaction");
    EXPECT_TRUE(o.ErrorText.contains("bogus/name")) << o.ErrorText.toStdString();
    // Nothing of the refused commit was applied.
    EXPECT_EQ(Db->GetSynchronous({Coll, "stays"})->Document(0)->GetIntegerValue("N"), 1);

    // A commit without writes is a programming error, caught before anything is sent.
    IFirestoreWriteTransactionPtr empty = Db->BeginWriteTransaction();
    // A different exception type from that of a refusal, so a handler for EFirebaseResponse does
    // not take a mistake of the caller for an answer of the server.
    EXPECT_EQ(MessageOf<std::logic_error>([&] { Db->CommitWriteTransactionSynchronous(empty); }), "No transactions");
    // The asynchronous form raises this directly in the caller as well and not through the error
    // callback, which is why null callbacks are enough here.
    EXPECT_EQ(MessageOf<std::logic_error>([&] { Db->CommitWriteTransaction(empty, nullptr, nullptr); }),
              "No transactions");
}

// ---------------------------------------------------------------- "not found" on writes

// A write whose target the server does not find is a failure, in both forms: the precondition
// "the document exists" makes the server answer 404.
TEST_F(FirestoreEmulator, NotFoundOnInsertOrUpdateIsAnError)
{
    // Sent as a query parameter. Without it the request would simply create the document, and
    // there would be nothing to refuse.
    const TQueryParams mustExist{{QStringLiteral("currentDocument.exists"), {QStringLiteral("true")}}};
    TOutcome o;
    Db->InsertOrUpdateDocument(NewDoc("absent", {{"N", Int(1)}}), mustExist, o.OnDocument(), o.OnError());
    ASSERT_TRUE(o.Wait());
    // In contrast to a get of a missing path, the result callback must not run at all.
    EXPECT_EQ(o.Results, 0);
    EXPECT_EQ(o.Errors, 1);
    EXPECT_FALSE(o.Document);
    EXPECT_EQ(o.Info, "Insert or update document for " + FullName({Coll, "absent"}));
    EXPECT_FALSE(o.ErrorText.isEmpty());
    EXPECT_NE(o.ErrorText, "Not Found"); // the server's message

    EXPECT_THROW(Db->InsertOrUpdateDocumentSynchronous(NewDoc("absent", {{"N", Int(1)}}), mustExist),
                 EFirebaseResponse);
    // The refused writes must not have left a document behind.
    EXPECT_FALSE(Db->GetSynchronous({Coll, "absent"}));

    // Without an error callback the failure becomes one line of the debug log.
    TLogLines log;
    // With both callbacks null the caller has no way to hear of the failure, so the log is the
    // only place where it can show. The logger is installed before the request starts, so the line
    // cannot be missed.
    Db->InsertOrUpdateDocument({Coll, "absent"}, NewDoc("absent"), mustExist, nullptr, nullptr);
    // The method name, the description of the request with its comma-joined path and a colon; the
    // server's message follows.
    const QString prefix = "FirestoreDatabase.OnInsertOrUpdateResponse Firebase failure in Insert or update document for " +
                           Coll + ",absent: ";
    // The answer arrives while the wait runs the event loop, so the lines are searched again on
    // each pass. A line equal to the prefix does not count: some message text has to come after
    // it.
    EXPECT_TRUE(WaitUntil([&] {
        for (const QString &line : log.All())
            if (line.startsWith(prefix) && line.size() > prefix.size())
                return true;
        return false;
    })) << log.All().join('\n').toStdString();
}

// ---------------------------------------------------------------- threads and bookkeeping

// The synchronisation thread commits with the blocking form while the main thread reads with the
// asynchronous ones on the same object.
TEST_F(FirestoreEmulator, BlockingCommitsOnAWorkerWhileTheMainThreadReads)
{
    // Also fixes the expected list 0 to 7 further down; the two have to be changed together.
    constexpr int writes = 8;
    // The worker counts up while the main thread reads the values in its loop condition, so plain
    // integers would be a data race.
    std::atomic<int> committed{0};
    std::atomic<int> failed{0};
    // The worker has no event loop of its own, so it uses the blocking commit. It reports through
    // the two counters, which the main thread checks after the join.
    std::thread worker([&] {
        for (int i = 0; i < writes; ++i) {
            // An exception that leaves a thread's function ends the whole program, so each failure
            // is caught and counted here.
            try {
                auto doc = TFirestoreDocument::Create({Coll, QStringLiteral("w%1").arg(i)}, *Db);
                doc->AddOrUpdateField("i", Int(i));
                IFirestoreWriteTransactionPtr t = Db->BeginWriteTransaction();
                t->UpdateDoc(doc);
                t->TransformDoc(doc->DocumentName(true), TFirestoreDocTransform::Create()->SetServerTime("Updated"));
                // Two writes must give two results. Any other number counts neither as committed
                // nor as failed and shows up in the final comparison with writes.
                if (Db->CommitWriteTransactionSynchronous(t)->NoUpdates() == 2)
                    ++committed;
            } catch (const std::exception &) {
                ++failed;
            }
        }
    });
    int reads = 0;
    // Runs until the worker has accounted for all its writes. The limit on reads ends the loop
    // even if a commit is never counted.
    while (committed + failed < writes && reads < 200) {
        TOutcome o;
        Db->Get({Coll}, {}, o.OnDocuments(), o.OnError());
        // Waiting also runs the main thread's events, through which the asynchronous answers are
        // delivered.
        ASSERT_TRUE(o.Wait());
        EXPECT_EQ(o.Errors, 0) << o.ErrorText.toStdString();
        ++reads;
    }
    // After the join the counters are final and every commit has returned, so the query below sees
    // the complete set.
    worker.join();
    EXPECT_EQ(failed, 0);
    EXPECT_EQ(committed, writes);
    const IFirestoreDocumentsPtr all = Db->RunQuerySynchronous(
        TStructuredQuery::CreateForCollection(Coll)->OrderBy("i", odAscending));
    // Sorted by the number in the document and complete from 0 to 7: no write was lost or mixed up
    // with a concurrent read.
    EXPECT_EQ(IntsOf(all, "i"), std::vector<qint64>({0, 1, 2, 3, 4, 5, 6, 7}));
    // Every document must also have its server time, the proof that the second write of each
    // commit was applied too.
    for (const IFirestoreDocumentPtr &d : *all)
        EXPECT_EQ(d->FieldTypeByName("Updated"), fftTimeStamp);
}

TEST_F(FirestoreEmulator, TimeOfLastAccessAndDefaultDatabase)
{
    // An empty database id is the default database: both objects see the same documents.
    auto other = TFirestoreDatabase::Create(ProjectID, Auth, QString());
    // The empty id is replaced when the object is made, so the getter already returns the name
    // that appears in resource names.
    EXPECT_EQ(other->GetDatabaseID(), "(default)");
    // No request has gone through this object yet, and an invalid time says so.
    EXPECT_FALSE(other->GetTimeStampOfLastAccess().isValid());
    Db->InsertOrUpdateDocumentSynchronous(NewDoc("shared", {{"N", Int(4)}}));
    EXPECT_TRUE(Db->GetTimeStampOfLastAccess().isValid());

    TOutcome o;
    // Written through one object and read through the other: this succeeds only if both address
    // the same database.
    other->Get({Coll, "shared"}, {}, o.OnDocuments(), o.OnError());
    ASSERT_TRUE(o.Wait());
    ASSERT_TRUE(o.Documents) << o.ErrorText.toStdString();
    EXPECT_EQ(o.Documents->Document(0)->GetIntegerValue("N"), 4);
    EXPECT_TRUE(other->GetTimeStampOfLastAccess().isValid());
    // The time is given in local time, unlike the UTC default of the commit times.
    EXPECT_EQ(other->GetTimeStampOfLastAccess().timeSpec(), Qt::LocalTime);
}
