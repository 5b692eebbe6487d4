// The pure pieces of the listen channel: the telegram parser (messages split across chunks or
// several in one, lengths in UTF-16 code units, the flag of document changes still waiting,
// malformed data), the handshake's answer, the error text of a refused long poll, the JSON that
// registers a target, and the subscriptions with their target ids.
#include "cloud/client/FSListenerThread.h"
#include "cloud/client/Firestore.h"
#include "tests/cloud/client/FirestoreTestUtil.h"
#include "cloud/client/StructuredQuery.h"

#include <QUrlQuery>
#include <gtest/gtest.h>

namespace {

// One message as the channel frames it: its length in UTF-16 code units, a line feed, the text.
QByteArray Msg(const QString &Text) { return QByteArray::number(Text.size()) + '\n' + Text.toUtf8(); }
// Decodes to a QString first because the length line counts UTF-16 units: "ü" has to give 1, not
// its 2 bytes.
QByteArray Msg(const char *Utf8) { return Msg(QString::fromUtf8(Utf8)); }
// The bytes must be valid UTF-8, since decoding would replace bad ones. Cases with broken bytes or
// a wrong length therefore build their frame by hand.
QByteArray Msg(const QByteArray &Utf8) { return Msg(QString::fromUtf8(Utf8)); }

// What a test compares of one telegram. Content is the JSON written out as text, so an expected
// value needs the same spelling and key order that JSONText gives.
struct TGot {
    qint64 Number;
    std::string Content;
    bool Follow;
    bool operator==(const TGot &o) const { return Number == o.Number && Content == o.Content && Follow == o.Follow; }
};

// GoogleTest finds this by argument-dependent lookup and prints readable values when a comparison
// fails, so it has to stay in the namespace of TGot.
void PrintTo(const TGot &g, std::ostream *os) { *os << "{" << g.Number << ", " << g.Content << ", " << g.Follow << "}"; }

// Feeds the chunks and takes every complete telegram after each.
std::vector<TGot> Feed(TFSTelegramParser &Parser, const std::vector<QByteArray> &Chunks)
{
    // Draining the parser after each chunk matters for the flag: a telegram taken now can only
    // know of document changes that have arrived so far. Appending every chunk first and draining
    // once would hide that difference.
    std::vector<TGot> got;
    for (const QByteArray &chunk : Chunks) {
        Parser.Append(chunk);
        TFSTelegramParser::TTelegram t;
        // Next returns false when no complete telegram is left, which ends the loop and leaves an
        // incomplete message in the parser for the next chunk.
        while (Parser.Next(t))
            got.push_back({t.Number, JSONText(t.Content), t.DocumentChangesFollow});
    }
    return got;
}

// The text holds characters of two, three and four UTF-8 bytes, so byte counts and UTF-16 counts
// differ wherever this document is used.
const char *const DocChange =
    R"({"documentChange":{"document":{"name":"projects/p/databases/(default)/documents/c/d","fields":)"
    R"({"T":{"stringValue":"Grüezi € 😀"}},"updateTime":"2025-03-12T09:00:00.123456Z"},"targetIds":[2]}})";

} // namespace

// ---------------------------------------------------------------- parser

TEST(FSTelegramParser, CutsMessagesIntoTelegrams)
{
    const QByteArray doc = QByteArray(DocChange);
    // Parsed and written out again so that the expected text went through the same JSON code as
    // the telegram's content. Comparing with the raw literal would depend on its key order.
    const std::string docJSON = JSONText(TJSON::parse(DocChange));
    struct TCase {
        const char *Name;
        std::vector<QByteArray> Chunks;
        std::vector<TGot> Expected;
        // Bytes left in the parser after the last chunk, with the length line included: a message
        // cut by one byte leaves its whole framed size less 1.
        qint64 Buffered;
    };
    // The flag tells whether a document change comes after the telegram, in the same message or in
    // data already buffered. With entries 1 to 4, where 2 and 3 are document changes, 1 and 2 get
    // true, but 3 gets false because just a noop follows. In the cut messages, left(60) keeps the
    // marker "documentChange", which ends at byte 26 (4 for the length line, 5 for "[[2,[", 1
    // brace, 16 for the quoted key), so the flag is set before that message can be parsed.
    const std::vector<TCase> cases = {
        {"one message", {Msg(R"([[5,["noop"]]])")}, {{5, R"(["noop"])", false}}, 0},
        {"two messages in one chunk",
         {Msg(R"([[1,["noop"]]])") + Msg(R"([[2,["close"]]])")},
         {{1, R"(["noop"])", false}, {2, R"(["close"])", false}},
         0},
        {"several entries in one message; later document changes flagged",
         {Msg("[[1,[{\"targetChange\":{\"targetChangeType\":\"ADD\",\"targetIds\":[2]}}]],[2,[" + doc + "]],[3,[" +
              doc + "]],[4,[\"noop\"]]]")},
         {{1, R"([{"targetChange":{"targetChangeType":"ADD","targetIds":[2]}}])", true},
          {2, "[" + docJSON + "]", true},
          {3, "[" + docJSON + "]", false},
          {4, R"(["noop"])", false}},
         0},
        {"a document change in a message not yet complete is flagged",
         {Msg(R"([[1,["noop"]]])") + Msg("[[2,[" + doc + "]]]").left(60)},
         {{1, R"(["noop"])", true}},
         60},
        {"...also for each telegram before the last of a packet",
         {Msg(R"([[1,["noop"]],[2,["noop"]]])") + Msg("[[3,[" + doc + "]]]").left(60)},
         {{1, R"(["noop"])", true}, {2, R"(["noop"])", true}},
         60},
        {"a message not yet complete stays buffered",
         {Msg(R"([[7,["noop"]]])").chopped(1)},
         {},
         qint64(Msg(R"([[7,["noop"]]])").size()) - 1},
        {"the rest of it completes it",
         {Msg(R"([[7,["noop"]]])").chopped(1), "]"},
         {{7, R"(["noop"])", false}},
         0},
        {"line ends between messages",
         {Msg(R"([[1,["noop"]]])") + "\r\n\n" + Msg(R"([[2,["noop"]]])")},
         {{1, R"(["noop"])", false}, {2, R"(["noop"])", false}},
         0},
        {"an entry whose telegram is an object",
         {Msg(R"([[9,{"targetChange":{}}]])")},
         {{9, R"({"targetChange":{}})", false}},
         0},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        TFSTelegramParser parser;
        EXPECT_EQ(Feed(parser, c.Chunks), c.Expected);
        // Must come after Feed, which fills and drains this parser. It shows that complete
        // messages leave nothing behind and incomplete ones are kept.
        EXPECT_EQ(parser.Buffered(), c.Buffered);
    }
}

// The server counts UTF-16 code units: two characters of two and three bytes count one each,
// one outside the basic plane (four bytes) counts two. However the data is split into chunks,
// even inside a character or the length line, the same telegrams come out.
TEST(FSTelegramParser, LengthsInUtf16UnitsWhereverTheDataIsSplit)
{
    const QString text = QStringLiteral("[[3,[") + QString::fromUtf8(DocChange) + QStringLiteral("]],[4,[\"noop\"]]]");
    const QByteArray data = Msg(R"([[1,["noop"]]])") + Msg(text) + Msg(R"([[5,["noop"]]])");
    const QByteArray utf8 = text.toUtf8();
    // Bytes minus units: ü is 2 - 1, € is 3 - 1 and the emoji is 4 - 2, together 5. Without this
    // difference the test could not tell the two ways of counting apart.
    ASSERT_EQ(utf8.size() - text.size(), 1 + 2 + 2) << "ü, € and the emoji differ in bytes and UTF-16 units";
    // Telegram 1 is flagged because document change 3 comes behind it. Telegram 3 is not, because
    // it is itself the last document change.
    const std::vector<TGot> expected = {{1, R"(["noop"])", true},
                                        {3, "[" + JSONText(TJSON::parse(DocChange)) + "]", false},
                                        {4, R"(["noop"])", false},
                                        {5, R"(["noop"])", false}};
    // The first noop is handed out with the first part when that holds it; it knows of the
    // document change behind it only when the first part holds that too.
    const int firstEnd = Msg(R"([[1,["noop"]]])").size();
    // 16 is the length of "documentChange" with its two quotes, so markerEnd is the smallest first
    // part that holds the whole marker.
    const int markerEnd = data.indexOf("\"documentChange\"") + 16;
    // Both ends are included, so an empty first chunk and an empty second chunk are tried too.
    for (int split = 0; split <= data.size(); ++split) {
        SCOPED_TRACE(split);
        TFSTelegramParser parser;
        std::vector<TGot> want = expected;
        // The first message takes 17 bytes and the marker ends at byte 43. Below 17 the first
        // telegram has to wait for the second chunk, which brings the document change along. From
        // 17 to 42 it is handed out before the marker is complete, so the flag is false. From 43
        // on the marker is already there.
        want[0].Follow = split < firstEnd || split >= markerEnd;
        EXPECT_EQ(Feed(parser, {data.left(split), data.mid(split)}), want);
        EXPECT_EQ(parser.Buffered(), 0);
    }
    // Byte by byte.
    TFSTelegramParser parser;
    std::vector<QByteArray> bytes;
    for (char b : data)
        bytes.push_back(QByteArray(1, b));
    std::vector<TGot> want = expected;
    // The first noop is complete at its last byte, before a single byte of the next message has
    // arrived.
    want[0].Follow = false;
    EXPECT_EQ(Feed(parser, bytes), want);

    // Counted in bytes the same text would be longer: such a length is not complete yet.
    TFSTelegramParser bytesCounted;
    // The length claims 5 units more than the text has, so the parser must wait for more data and
    // not raise an error.
    bytesCounted.Append(QByteArray::number(utf8.size()) + '\n' + utf8);
    TFSTelegramParser::TTelegram t;
    EXPECT_FALSE(bytesCounted.Next(t));
}

// Each kind of bad data must raise EFirestoreListener with a message that quotes it, and leave the
// parser empty and usable. Otherwise the same bad bytes would be met again at the next call.
TEST(FSTelegramParser, MalformedDataRaisesAndEmptiesTheParser)
{
    struct TCase {
        QByteArray Data;
        // Just the start of the expected message, so that a case can stop before text it cannot
        // spell out, such as broken UTF-8.
        std::string Message;
    };
    // Msg gives a correct length, so in those cases the fault lies in the JSON or in the shape of
    // an entry, which must be a number and an array or object. The 21 digits have no line feed,
    // yet they are refused and not waited for; the message quotes the first 20 characters. In the
    // last case C3 announces a two-byte character but 28 cannot continue one. Its length 11 is 6 +
    // 1 + 4, with those two bytes counted as one character.
    const std::vector<TCase> cases = {
        {"x1\n[]", "Invalid message length: x1"},
        {"123456789012345678901", "Invalid message length: 12345678901234567890"},
        {Msg(R"({"a":1})"), R"(Invalid packet received: {"a":1})"},
        {Msg(R"([[1,["noop"])"), R"(Invalid packet received: [[1,["noop"])"},
        {Msg("[1,2]"), "Invalid telegram received: 1"},
        {Msg("[[1,2]]"), "Invalid telegram received: [1,2]"},
        {Msg(R"([["1",["noop"]]])"), R"(Invalid telegram received: ["1",["noop"]])"},
        {Msg(R"([[1,["noop"],3]])"), R"(Invalid telegram received: [1,["noop"],3])"},
        // A length that ends inside a character of two UTF-16 units.
        {QByteArray("1\n") + QString::fromUtf8("😀").toUtf8(), "Invalid message length: 1"},
        {QByteArray("11\n[[1,[\"\xC3\x28\"]]]"), "Invalid packet received: "},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Data.toStdString());
        TFSTelegramParser parser;
        parser.Append(c.Data);
        TFSTelegramParser::TTelegram t;
        const std::string message = MessageOf<EFirestoreListener>([&] { parser.Next(t); });
        // substr cuts the message to the length of the expected start. A shorter message stays as
        // it is and fails the comparison.
        EXPECT_EQ(message.substr(0, c.Message.size()), c.Message);
        EXPECT_EQ(parser.Buffered(), 0);
        // The parser starts afresh with the next data.
        parser.Append(Msg(R"([[8,["noop"]]])"));
        // Has to stop the test on failure, because t would not hold a telegram of this data.
        ASSERT_TRUE(parser.Next(t));
        EXPECT_EQ(t.Number, 8);
    }
}

// ---------------------------------------------------------------- handshake answer, error text

TEST(FSListenerWire, HandshakeReply)
{
    // The raw literal contains a real line feed after 52, which is the exact length of the JSON
    // that follows.
    const QByteArray emulator = R"(52
[[0,["c","3swSIPbDsHmh8mnwrCPpjQ==","",8,12,30000]]])";
    EXPECT_EQ(TFSListenerThread::ParseHandshakeReply(emulator), "3swSIPbDsHmh8mnwrCPpjQ==");
    // The line feed at the end is inside the counted text, so the parser of the reply has to
    // accept white space behind the closing brackets. The array is also shorter than in the first
    // reply.
    EXPECT_EQ(TFSListenerThread::ParseHandshakeReply(Msg("[[0,[\"c\",\"AAAAAAAAAAAAAAAAAAAAAAAA\",\"\",8,12]]]\n")),
              "AAAAAAAAAAAAAAAAAAAAAAAA");

    struct TCase {
        QByteArray Body;
        std::string Message;
    };
    // The cases fail at successive checks: start, end, array size, then the SID itself. The long
    // number has 24 digits, as many as a good SID has characters, but is refused because it is not
    // a string. A message cut short is reported with its length line, and a body without any
    // length line is quoted up to 20 characters.
    const std::vector<TCase> cases = {
        {Msg(R"([[1,["c","3swSIPbDsHmh8mnwrCPpjQ==","",8]]])"),
         R"(Invalid SID response start: [[1,["c","3swSIPbDsHmh8mnwrCPpjQ==","",8]]])"},
        {Msg(R"([[0,["c","3swSIPbDsHmh8mnwrCPpjQ==","",8]])"),
         R"(Invalid SID response end: [[0,["c","3swSIPbDsHmh8mnwrCPpjQ==","",8]])"},
        {Msg(R"([[0,["c"]]])"), R"(Invalid SID response array size: [[0,["c"]]])"},
        {Msg(R"([[0,["c","short","",8]]])"), R"(Invalid SID "short" response : [[0,["c","short","",8]]])"},
        {Msg(R"([[0,["c",123456789012345678901234,"",8]]])"),
         R"(Invalid SID 123456789012345678901234 response : [[0,["c",123456789012345678901234,"",8]]])"},
        {"52\n[[0,[\"c\"", "Invalid SID response start: 52\n[[0,[\"c\""},
        {"<html><body>Error 502 bad gateway</body></html>", "Invalid message length: <html><body>Error 50"},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Body.toStdString());
        EXPECT_EQ(MessageOf<EFirestoreListener>([&] { TFSListenerThread::ParseHandshakeReply(c.Body); }), c.Message);
    }
}

// The details are the text behind the marker sentence "That’s an error.", with tags before it
// skipped, cut at the next tag and trimmed. A body without the marker yields the status text
// alone.
TEST(FSListenerWire, ErrorTextOfARefusedLongPoll)
{
    // The sentence about trying again follows another tag, so it must not show up in the result.
    const QByteArray google = "<!DOCTYPE html><html><p><b>502.</b> <ins>That\u2019s an error.</ins><p>The server "
                              "encountered a temporary error and could not complete your request.<p>Please try "
                              "again in 30 seconds.  <ins>That\u2019s all we know.</ins>";
    struct TCase {
        QString Status;
        QByteArray Body;
        QString Expected;
    };
    const std::vector<TCase> cases = {
        {"Bad Gateway", QString::fromUtf8(google).toUtf8(),
         "Bad Gateway, Details: The server encountered a temporary error and could not complete your request."},
        {"Bad Gateway", QString::fromUtf8("That\u2019s an error.  Quota exceeded </ins>").toUtf8(),
         "Bad Gateway, Details: Quota exceeded"},
        {"Not Found", R"({"error":{"code":404}})", "Not Found"},
        // The plain apostrophe is not the marker.
        {"Bad Gateway", "That's an error.<p>x", "Bad Gateway"},
    };
    for (const TCase &c : cases)
        EXPECT_EQ(TFSListenerThread::GetErrorText(c.Status, c.Body), c.Expected) << c.Body.toStdString();
}

// ---------------------------------------------------------------- targets and the handshake body

TEST(FSListenerWire, TargetsAndHandshakeBody)
{
    const QString db = QStringLiteral("projects/p/databases/(default)");
    // No authentication object is needed here, because this listener is never started.
    TFSListenerThread listener(QStringLiteral("p"), QString(), nullptr);
    // Ids start at 2 and go up in steps of 2. The space in "d 1" is there for the encoding checks
    // on the handshake body.
    EXPECT_EQ(listener.SubscribeDocument({"c", "d 1"}, nullptr, nullptr), 2u);
    const IStructuredQueryPtr query = TStructuredQuery::CreateForCollection("syncs")
                                          ->QueryForFieldFilter(TQueryFilter::IntegerFieldFilter("N", woEqual, 3))
                                          ->OrderBy("Updated", odAscending);
    EXPECT_EQ(listener.SubscribeQuery(query, {"licenses", "-acc"}, nullptr, nullptr), 4u);
    const TFSListenerThread::TTargets targets = listener.CloneTargets();
    // The lines below index both targets, so a wrong count has to end the test here. The clones
    // come in the order of subscription.
    ASSERT_EQ(targets.size(), 2u);

    // The delimiter j is needed because the text contains )" after "default", which would end a
    // plain raw literal too early.
    const QString docJSON = R"j({"database":"projects/p/databases/(default)","addTarget":{"documents":{"documents":)j"
                            R"(["projects/p/databases/(default)/documents/c/d 1"]},"targetId":2}})";
    // The integer 3 is sent as the string "3", and the resume token comes after the target id.
    const QString queryJSON =
        R"j({"database":"projects/p/databases/(default)","addTarget":{"query":{"structuredQuery":{"from":)j"
        R"([{"collectionId":"syncs","allDescendants":false}],"where":{"fieldFilter":{"field":{"fieldPath":"N"},)"
        R"("op":"EQUAL","value":{"integerValue":"3"}}},"orderBy":[{"field":{"fieldPath":"Updated"},)"
        R"("direction":"ASCENDING"}]},"parent":"projects/p/databases/(default)/documents/licenses/-acc"},)"
        R"("targetId":4,"resumeToken":"CgkI+/=="}})";
    // An empty token leaves out the resumeToken field altogether.
    EXPECT_EQ(TFSListenerThread::TargetJSON(db, targets[0], QString()), docJSON);
    EXPECT_EQ(TFSListenerThread::TargetJSON(db, targets[1], QStringLiteral("CgkI+/==")), queryJSON);

    const QByteArray body = TFSListenerThread::HandshakeBody(db, targets, QString());
    ASSERT_TRUE(body.startsWith("count=2&ofs=0&req0___data__="));
    // The values are form-encoded JSON texts.
    const QUrlQuery form(QString::fromLatin1(body).replace(QLatin1Char('+'), QStringLiteral("%20")));
    EXPECT_EQ(form.queryItemValue("count"), "2");
    EXPECT_EQ(form.queryItemValue("ofs"), "0");
    // QUrlQuery does not read a plus sign as a space, which is why the body had each one replaced
    // by %20 before. A plus that belongs to a value is encoded as %2B and so is not touched.
    EXPECT_EQ(form.queryItemValue("req0___data__", QUrl::FullyDecoded), docJSON);
    EXPECT_EQ(form.queryItemValue("req1___data__", QUrl::FullyDecoded),
              TFSListenerThread::TargetJSON(db, targets[1], QString()));
    EXPECT_FALSE(body.contains(' '));
    // With no targets the body ends after the offset, with no request field.
    EXPECT_EQ(TFSListenerThread::HandshakeBody(db, {}, QString()), "count=0&ofs=0");
}

// ---------------------------------------------------------------- subscriptions

namespace {

// Changed and Other have the same signature and do nothing, so just the identity of the method can
// tell their subscriptions apart.
struct TReceiver {
    void Changed(IFirestoreDocumentPtr) {}
    void Deleted(const QString &, const QDateTime &) {}
    void Other(IFirestoreDocumentPtr) {}
};

void FreeChanged(IFirestoreDocumentPtr) {}

} // namespace

TEST(FSListenerSubscriptions, TargetIdsAndTheSameTargetTwice)
{
    // Two objects of one type: the same method bound to a and to b must count as two different
    // callbacks.
    TReceiver a, b;
    const IStructuredQueryPtr syncs = TStructuredQuery::CreateForCollection("syncs");
    const IStructuredQueryPtr other = TStructuredQuery::CreateForCollection("other");
    TFSListenerThread l(QStringLiteral("p"), QString(), nullptr);
    auto changed = [](IFirestoreDocumentPtr) {};
    struct TCase {
        const char *Name;
        // Held as a function so that the subscription happens when the loop reaches the case, not
        // while the table is built.
        std::function<quint32()> Subscribe;
        quint32 Expected;
    };
    // The order of the cases matters, since each new target gets the next even id and a repeated
    // one returns the id it already has. A query built anew with the same content counts as the
    // same query. Two missing callbacks count as equal too, so the last case returns 18 again.
    const std::vector<TCase> cases = {
        {"first query", [&] { return l.SubscribeQuery(syncs, {"x"}, MethodCallback(&a, &TReceiver::Changed),
                                                      MethodCallback(&a, &TReceiver::Deleted)); }, 2},
        {"same query, same methods of the same object",
         [&] { return l.SubscribeQuery(TStructuredQuery::CreateForCollection("syncs"), {"x"},
                                       MethodCallback(&a, &TReceiver::Changed), MethodCallback(&a, &TReceiver::Deleted)); },
         2},
        {"same methods of another object", [&] { return l.SubscribeQuery(syncs, {"x"}, MethodCallback(&b, &TReceiver::Changed),
                                                                         MethodCallback(&b, &TReceiver::Deleted)); }, 4},
        {"another method", [&] { return l.SubscribeQuery(syncs, {"x"}, MethodCallback(&a, &TReceiver::Other),
                                                         MethodCallback(&a, &TReceiver::Deleted)); }, 6},
        {"another parent", [&] { return l.SubscribeQuery(syncs, {"y"}, MethodCallback(&a, &TReceiver::Changed),
                                                         MethodCallback(&a, &TReceiver::Deleted)); }, 8},
        {"another query", [&] { return l.SubscribeQuery(other, {"x"}, MethodCallback(&a, &TReceiver::Changed),
                                                        MethodCallback(&a, &TReceiver::Deleted)); }, 10},
        {"a lambda", [&] { return l.SubscribeQuery(syncs, {"x"}, changed, nullptr); }, 12},
        {"the lambda again: lambdas cannot be compared", [&] { return l.SubscribeQuery(syncs, {"x"}, changed, nullptr); }, 14},
        {"a function", [&] { return l.SubscribeDocument({"c", "d"}, &FreeChanged, nullptr); }, 16},
        {"the function again", [&] { return l.SubscribeDocument({"c", "d"}, &FreeChanged, nullptr); }, 16},
        {"no callbacks", [&] { return l.SubscribeDocument({"c", "d"}, nullptr, nullptr); }, 18},
        {"no callbacks again", [&] { return l.SubscribeDocument({"c", "d"}, nullptr, nullptr); }, 18},
    };
    for (const TCase &c : cases)
        EXPECT_EQ(c.Subscribe(), c.Expected) << c.Name;
    // Twelve calls gave nine different ids, 2 to 18 in steps of 2; three calls were repeats.
    EXPECT_EQ(l.TargetCount(), 9);

    // An id given up is not given again: the new target gets one above all ids in use.
    l.Unsubscribe(2);
    // An unknown id is ignored: the count falls from 9 to 8 through the removal of id 2 alone.
    l.Unsubscribe(99);
    EXPECT_EQ(l.TargetCount(), 8);
    // The highest id in use is 18, so the new one is 20, although 2 is free.
    EXPECT_EQ(l.SubscribeDocument({"c", "e"}, nullptr, nullptr), 20u);
    l.Unsubscribe(20);
    l.Unsubscribe(18);
    // With 20 and 18 gone the highest id in use is 16, so the next is 18. The rule looks just at
    // the ids still subscribed, not at those given out before.
    EXPECT_EQ(l.SubscribeDocument({"c", "f"}, nullptr, nullptr), 18u);

    // Moving the subscriptions to another listener.
    TFSListenerThread moved(QStringLiteral("p"), QString(), nullptr);
    // The clones are copies: l keeps its own targets and can be cloned again below.
    moved.RestoreClonedTargets(l.CloneTargets());
    EXPECT_EQ(moved.TargetCount(), 8);
    // A second restore would bring in the same ids twice, so a list that already has targets is
    // refused.
    EXPECT_EQ(MessageOf<std::logic_error>([&] { moved.RestoreClonedTargets(l.CloneTargets()); }),
              "RestoreClonedTargets expects empty target list");
}

TEST(FSListenerSubscriptions, QueryWithASelectIsRefused)
{
    TFirestoreDatabase db(QStringLiteral("p"), nullptr);
    EXPECT_EQ(MessageOf<std::logic_error>([&] {
                  // The refusal comes at the subscription itself, before any listener is started,
                  // so a database without authentication is enough.
                  db.SubscribeQuery(TStructuredQuery::CreateForCollection("syncs")->Select({"a"}), nullptr, nullptr);
              }),
              "Select clause in query is not supported by Firestore for SubscribeQuery");
    // With no listener started there is nothing waiting, and the question must be answered without
    // one.
    EXPECT_FALSE(db.CheckListenerHasUnprocessedDocuments());
    // Stopping a listener that never ran is harmless, and so is stopping twice.
    db.StopListener(false);
    db.StopListener(true);
    // An invalid time stands for "no access yet"; the two stops above must not set one.
    EXPECT_FALSE(db.GetTimeStampOfLastAccess().isValid());
}
