// Write transactions, field transforms and the reading of a commit's answer.
#include "cloud/client/Document.h"
#include "tests/cloud/client/FirestoreTestUtil.h"
#include "cloud/client/WriteTransaction.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

namespace {

// The resource name that SyncDoc's path gives in project "p" and its default database. It is
// written out by hand so that the expected texts do not come from the code they check; a change to
// the path in SyncDoc has to be made here too.
const char *const Name = "projects/p/databases/(default)/documents/licenses/-a/syncs/X";

// The document shared by the transaction tests. Expected texts are compared as strings, so the
// order in which the two fields are added matters as much as their values.
std::shared_ptr<TFirestoreDocument> SyncDoc()
{
    auto doc = TFirestoreDocument::Create({"licenses", "-a", "syncs", "X"}, "p");
    doc->AddOrUpdateField("Created", TFirestoreValue::SetString(QString::fromUtf8("uid-ä")));
    doc->AddOrUpdateField("SynchOp", TFirestoreValue::SetInteger(2));
    return doc;
}

// Puts the writes into the object that a commit sends, {"writes":[...]}, and returns it as text,
// so that a comparison covers member order and escaping as well as content.
std::string Body(const IFirestoreWriteTransactionPtr &t)
{
    return JSONText(TJSON{{"writes", t->GetWritesObjArray()}});
}

TEST(WriteTransaction, SyncWriteIsUpdateThenServerTime)
{
    auto doc = SyncDoc();
    IFirestoreWriteTransactionPtr t = TFirestoreWriteTransaction::Create();
    EXPECT_EQ(t->NumberOfTransactions(), 0u);
    t->UpdateDoc(doc);
    // The transform is a second write that names the same document; it does not become part of the
    // update. Here the name comes from the document, and the expected text below checks that it
    // equals Name.
    t->TransformDoc(doc->DocumentName(true), TFirestoreDocTransform::Create()->SetServerTime("Updated"));
    EXPECT_EQ(t->NumberOfTransactions(), 2u);
    EXPECT_EQ(Body(t), std::string(R"({"writes":[{"update":{"name":")") + Name +
                           R"(","fields":{"Created":{"stringValue":"uid-\u00e4"},"SynchOp":{"integerValue":2}}}},)"
                           R"({"transform":{"document":")" +
                           Name + R"(","fieldTransforms":[{"fieldPath":"Updated","setToServerValue":"REQUEST_TIME"}]}}]})");
}

TEST(WriteTransaction, AWriteThatMustNotFindItsDocument)
{
    auto doc = SyncDoc();
    IFirestoreWriteTransactionPtr t = TFirestoreWriteTransaction::Create();
    t->UpdateDoc(doc, true);
    // False does not ask for an existing document: it leaves the precondition out, as the second
    // expectation shows.
    t->UpdateDoc(doc, false);
    const TJSON writes = t->GetWritesObjArray();
    ASSERT_EQ(writes.size(), 2u);
    // The document's own JSON is inserted as it is, since the test above already fixes its
    // content. What is checked here is the wrapping around it.
    const std::string update = JSONText(doc->AsJSON());
    EXPECT_EQ(JSONText(writes[0]), R"({"update":)" + update + R"(,"currentDocument":{"exists":false}})");
    EXPECT_EQ(JSONText(writes[1]), R"({"update":)" + update + "}");
}

// One transaction collects a write of each kind, and the array must keep them in the order of the
// calls.
TEST(WriteTransaction, EachWriteKind)
{
    auto doc = SyncDoc();
    IFirestoreWriteTransactionPtr t = TFirestoreWriteTransaction::Create();
    // An empty mask produces no updateMask member, so this write has the same text as a plain
    // UpdateDoc.
    t->PatchDoc(doc, {});
    t->PatchDoc(doc, {"Created", "SynchOp"});
    // A transform without any field operation still counts as a write; its fieldTransforms member
    // is left out instead of being sent as an empty array.
    t->TransformDoc(Name, TFirestoreDocTransform::Create());
    t->TransformDoc(Name, TFirestoreDocTransform::Create()
                              ->Increment("n", TFirestoreValue::SetInteger(1))
                              ->Maximum("hi", J(R"({"doubleValue": 2.5})"))
                              ->Minimum("lo", TFirestoreValue::SetInteger(-3))
                              ->SetServerTime("Updated"));
    t->DeleteDoc(Name);
    // The count is of writes, not of field operations: the fourth write holds four of them and
    // still counts once.
    EXPECT_EQ(t->NumberOfTransactions(), 5u);
    const TJSON writes = t->GetWritesObjArray();
    ASSERT_EQ(writes.size(), 5u);
    const std::string update = JSONText(doc->AsJSON());
    EXPECT_EQ(JSONText(writes[0]), R"({"update":)" + update + "}");
    EXPECT_EQ(JSONText(writes[1]), R"({"updateMask":{"fieldPaths":["Created","SynchOp"]},"update":)" + update + "}");
    EXPECT_EQ(JSONText(writes[2]), std::string(R"({"transform":{"document":")") + Name + R"("}})");
    EXPECT_EQ(JSONText(writes[3]), std::string(R"({"transform":{"document":")") + Name +
                                       R"(","fieldTransforms":[{"fieldPath":"n","increment":{"integerValue":1}},)"
                                       R"({"fieldPath":"hi","maximum":{"doubleValue":2.5}},)"
                                       R"({"fieldPath":"lo","minimum":{"integerValue":-3}},)"
                                       R"({"fieldPath":"Updated","setToServerValue":"REQUEST_TIME"}]}})");
    EXPECT_EQ(JSONText(writes[4]), std::string(R"({"delete":")") + Name + R"("})");
}

// Queued writes are snapshots. A caller may go on changing the document and the transform without
// altering what will be committed.
TEST(WriteTransaction, WritesHoldTheirOwnCopies)
{
    auto doc = SyncDoc();
    auto transform = TFirestoreDocTransform::Create();
    transform->SetServerTime("Updated");
    IFirestoreWriteTransactionPtr t = TFirestoreWriteTransaction::Create();
    t->UpdateDoc(doc);
    t->TransformDoc(Name, transform);
    const std::string before = Body(t);
    // Both sources are changed after they were queued. If the transaction kept references, "Late"
    // or "n" would turn up in the second text.
    doc->AddOrUpdateField("Late", TFirestoreValue::SetInteger(1));
    transform->Increment("n", TFirestoreValue::SetInteger(1));
    EXPECT_EQ(Body(t), before);
    // The copy handed out is the caller's.
    TJSON copy = t->GetWritesObjArray();
    // Appending a third entry to the returned array leaves the transaction at two writes.
    copy.push_back(TJSON{{"delete", "x"}});
    EXPECT_EQ(t->NumberOfTransactions(), 2u);
}

// ---------------------------------------------------------------- commit answer

TEST(CommitTransaction, ReadsTimesOfEveryWrite)
{
    // The answer to a delete, an update and a transform: a delete has no update time.
    const TJSON answer = J(R"({"writeResults": [{}, {"updateTime": "2026-12-17T20:23:43.809266Z"},
        {"updateTime": "2026-12-17T20:23:43.809266Z", "transformResults": [{"timestampValue": "2026-12-17T20:23:43.663Z"}]}],
        "commitTime": "2026-12-17T20:23:44Z"})");
    TFirestoreCommitTransaction commit(answer);
    ASSERT_EQ(commit.NoUpdates(), 3u);
    // An absent updateTime is accepted and read as an invalid time. One that is present but
    // unreadable is refused, as the next test shows.
    EXPECT_FALSE(commit.UpdateTime(0).isValid());
    // QDateTime counts in milliseconds, so the server's .809266 is expected as .809.
    const QDateTime updated(QDate(2026, 12, 17), QTime(20, 23, 43, 809), Qt::UTC);
    EXPECT_EQ(commit.UpdateTime(1), updated);
    EXPECT_EQ(commit.UpdateTime(2, tzLocalTime), updated.toLocalTime());
    EXPECT_EQ(commit.CommitTime(), QDateTime(QDate(2026, 12, 17), QTime(20, 23, 44), Qt::UTC));
    // QDateTime's comparison looks at the instant and not at the time zone, so the local form
    // needs this check of its own.
    EXPECT_EQ(commit.CommitTime(tzLocalTime).timeSpec(), Qt::LocalTime);
    // Member order does not matter.
    TFirestoreCommitTransaction reordered(
        J(R"({"commitTime": "2026-12-17T20:23:44Z", "writeResults": [{"updateTime": "2026-12-17T20:23:43.809266Z"}]})"));
    EXPECT_EQ(reordered.NoUpdates(), 1u);
    EXPECT_EQ(reordered.UpdateTime(0), updated);
}

TEST(CommitTransaction, RefusesIncompleteAnswers)
{
    // An answer and the exact message of the exception that reading it must raise.
    struct Case {
        const char *Json;
        const char *Message;
    };
    // Absent, of the wrong type and unreadable all lead to the same "missing" message. The row
    // with [] lacks both members and shows that writeResults is reported before commitTime.
    const Case cases[] = {
        {R"({"commitTime": "2026-12-17T20:23:44Z"})", "JSON field writeResults missing"},
        {R"({"writeResults": {}, "commitTime": "2026-12-17T20:23:44Z"})", "JSON field writeResults missing"},
        {R"([])", "JSON field writeResults missing"},
        {R"({"writeResults": [{"updateTime": "soon"}], "commitTime": "2026-12-17T20:23:44Z"})", "JSON field updateTime missing"},
        {R"({"writeResults": [{"updateTime": 12}], "commitTime": "2026-12-17T20:23:44Z"})", "JSON field updateTime missing"},
        {R"({"writeResults": []})", "JSON field commitTime missing"},
        {R"({"writeResults": [], "commitTime": "later"})", "JSON field commitTime missing"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(MessageOf<EFirestoreDatabase>([&] { TFirestoreCommitTransaction commit(J(c.Json)); }), c.Message)
            << c.Json;
}

} // namespace
