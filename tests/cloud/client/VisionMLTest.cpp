// The image annotation client against the scripted server in the shapes of the service's REST
// interface ("files:annotate" {"requests": [...]} → {"responses": [{"responses": [page, ...]}]}):
// every request checked on the wire, the answer read per page, the texts of every record kind
// against golden lines.
#include "tests/cloud/client/CloudTestSupport.h"
#include "cloud/client/Configuration.h"
#include "cloud/client/VisionML.h"

using namespace CloudTest;
using TestSupport::TRecordedRequest;
using TestSupport::TScriptedReply;
using TestSupport::WaitUntil;

namespace {

// Points the service's base address at the scripted server, so that a real TVisionML can be driven
// through its public calls and its requests read back afterwards.
class VisionML : public CloudFixture {
protected:
    void SetUp() override
    {
        // The base fixture has to be set up first, because the lines below use its server, API key
        // and auth object.
        CloudFixture::SetUp();
        // The version path is part of the base address. With it the recorded paths begin with /v1,
        // which is what LastRequest looks for.
        TFirebaseServices::SetBaseAddress(TFirebaseServices::svcVisionML, Server.BaseUrl() + QStringLiteral("/v1"));
        Client = std::make_shared<TVisionML>("proj", ApiKey, Auth, "us-central1");
    }
    // Sets one reply for all requests that follow, until the next call replaces it. The lambda
    // holds its own copy, since the argument is often a temporary that is gone before the request
    // arrives.
    void Answer(const TScriptedReply &Reply)
    {
        Cloud.Resource = [Reply](const TRecordedRequest &) { return Reply; };
    }
    // The path is matched without the ?key=... part of the target. Call it after a request has
    // been made: last() must not be used on an empty list.
    TRecordedRequest LastRequest() const { return Cloud.RequestsTo("/v1/files:annotate").last(); }

    std::shared_ptr<TVisionML> Client;
};

// One answer element of the given pages.
QByteArray PagesAnswer(const QStringList &Pages)
{
    // The pages are put in first, and the second arg() then looks for the lowest place marker left
    // in the whole text. A page must therefore contain no percent sign followed by a digit, or the
    // page count would land there. Two pages give "totalPages":2.
    return QStringLiteral(R"({"responses":[{"responses":[%1],"totalPages":%2}]})")
        .arg(Pages.join(QLatin1Char(',')))
        .arg(Pages.size())
        .toUtf8();
}

// The page without an error; it alone has a locale and a context, so the tests can tell which page
// a value was read from.
const QString PageOne = QStringLiteral(
    R"({"textAnnotations":[{"locale":"de","description":"Seite eins"}],"context":{"uri":"gs://b/f.pdf","pageNumber":1}})");
// Has text and an error side by side, to show that an error on a page does not hide the page's
// other data.
const QString PageTwo = QStringLiteral(
    R"({"textAnnotations":[{"description":"Seite zwei"}],"error":{"code":3,"message":"Bad page","details":[{"x":1}]}})");

} // namespace

TEST_F(VisionML, RequestsOnTheWire)
{
    // One valid page is enough here: the client raises an error for an answer without pages, and
    // this test looks at the requests.
    Answer(TScriptedReply::Json(200, PagesAnswer({PageOne})));
    // The features leave in a fixed order and not as passed: text before label goes out as LABEL,
    // TEXT, and document text before face as FACE, DOCUMENT_TEXT. The result limit and the model
    // are repeated in each feature, and vmUnset drops the model key altogether.
    const struct {
        const char *Name;
        std::function<void()> Call;
        QByteArray Body;
    } rows[] = {
        {"file, stable model, labels before text",
         [&] {
             Client->AnnotateFileSynchronous("JVBERi0xLjQ=", "application/pdf", {vmlTextDetection, vmlLabelDetection},
                                             5, vmStable);
         },
         R"({"requests":[{"inputConfig":{"content":"JVBERi0xLjQ=","mimeType":"application/pdf"},"features":[)"
         R"({"type":"LABEL_DETECTION","maxResults":5,"model":"builtin/stable"},)"
         R"({"type":"TEXT_DETECTION","maxResults":5,"model":"builtin/stable"}]}]})"},
        {"file, no model",
         [&] { Client->AnnotateFileSynchronous("AAA=", "image/tiff", {vmlDocTextDetection, vmlFaceDetection}, 1, vmUnset); },
         R"({"requests":[{"inputConfig":{"content":"AAA=","mimeType":"image/tiff"},"features":[)"
         R"({"type":"FACE_DETECTION","maxResults":1},{"type":"DOCUMENT_TEXT_DETECTION","maxResults":1}]}]})"},
        {"storage, latest model",
         [&] {
             // A storage file is sent as a reference under gcsSource in place of the content. The
             // blank in its name stays as it is, because it travels in the JSON body and not in a
             // URL.
             Client->AnnotateStorageSynchronous("gs://bucket/a b.pdf", "application/pdf", {vmlObjectLocalization}, 10,
                                                vmLatest);
         },
         R"({"requests":[{"inputConfig":{"gcsSource":{"uri":"gs://bucket/a b.pdf"},"mimeType":"application/pdf"},)"
         R"("features":[{"type":"OBJECT_LOCALIZATION","maxResults":10,"model":"builtin/latest"}]}]})"},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.Name);
        // The synchronous call returns after the answer is in, so the request is already recorded
        // when LastRequest reads it.
        r.Call();
        const TRecordedRequest req = LastRequest();
        EXPECT_EQ(req.Method, QByteArray("POST"));
        // The API key in the query is the sole credential of the request; the next check makes
        // sure that no Authorization header goes with it.
        EXPECT_EQ(req.Target, QByteArray("/v1/files:annotate?key=test-api-key-0815"));
        EXPECT_TRUE(req.Header("Authorization").isEmpty());
        EXPECT_EQ(req.Header("Content-Type"), QByteArray("application/json"));
        // Compares the bytes, so the order of the keys counts as well as their values.
        EXPECT_EQ(req.Body, r.Body);
    }

    // The asynchronous forms send the same.
    SignIn(); // a signed-in account changes nothing: no token goes to this service
    // Filled by the callbacks through a reference, so it has to live until the waits below have
    // ended.
    IVisionMLResponsePtr result;
    Client->AnnotateFile("AAA=", "image/gif", {vmlSafeSearchDetection}, [&](IVisionMLResponsePtr r) { result = r; },
                         nullptr, "my-id", 2, vmUnset);
    // Stops the test if no result comes. Otherwise LastRequest could return the storage request of
    // the loop above and the failures below would mislead.
    ASSERT_TRUE(WaitUntil([&] { return result != nullptr; }));
    EXPECT_EQ(LastRequest().Body, QByteArray(R"({"requests":[{"inputConfig":{"content":"AAA=","mimeType":"image/gif"},)"
                                             R"("features":[{"type":"SAFE_SEARCH_DETECTION","maxResults":2}]}]})"));
    EXPECT_TRUE(LastRequest().Header("Authorization").isEmpty());
    EXPECT_EQ(LastRequest().Target, QByteArray("/v1/files:annotate?key=test-api-key-0815"));
    // Without the reset the next wait would end at once on the old result, and the checks after it
    // could read the previous request.
    result.reset();
    // Unlike AnnotateFile this call has no request id: the number after the error callback is
    // already the result limit.
    Client->AnnotateStorage("gs://b/x", "application/pdf", {vmlLabelDetection},
                            [&](IVisionMLResponsePtr r) { result = r; }, nullptr, 3, vmStable);
    ASSERT_TRUE(WaitUntil([&] { return result != nullptr; }));
    EXPECT_TRUE(LastRequest().Body.contains(R"("gcsSource":{"uri":"gs://b/x"})"));
    ExpectNoSecrets();

    // The number 13 has no feature text, and the client raises EVisionML for it. Another kind of
    // exception would pass this handler and fail the test.
    try {
        Client->AnnotateFileSynchronous("AAA=", "image/gif", {TVisionMLFeature(13)}, 1, vmUnset);
        ADD_FAILURE() << "unknown feature sent";
    } catch (const EVisionML &e) {
        EXPECT_EQ(e.Message(), "Unknown feature 13");
    }
}

TEST_F(VisionML, PagesOfTheAnswer)
{
    // Pages are counted from zero in the calls below, so PageOne is page 0 although its own
    // context says pageNumber 1.
    Answer(TScriptedReply::Json(200, PagesAnswer({PageOne, PageTwo})));
    const IVisionMLResponsePtr r =
        Client->AnnotateFileSynchronous("AAA=", "application/pdf", {vmlTextDetection}, 5, vmStable);
    EXPECT_EQ(r->GetNoPages(), 2);
    // An ASSERT, because the next line reads element 0, which must not be done on an empty list.
    ASSERT_EQ(r->TextAnnotations(1).size(), 1u);
    EXPECT_EQ(r->TextAnnotations(1)[0].Description, "Seite zwei");
    EXPECT_EQ(r->TextAnnotations(0)[0].Description, "Seite eins");
    EXPECT_EQ(r->TextAnnotations(0)[0].Locale, "de");
    // An index behind the last page or below zero gives an empty list and raises nothing. A kind
    // of annotation that the page lacks reads the same way, so an empty list alone does not tell
    // the two apart.
    EXPECT_TRUE(r->TextAnnotations(2).empty());
    EXPECT_TRUE(r->TextAnnotations(-1).empty());
    EXPECT_TRUE(r->LabelAnnotations(0).empty());
    // The expected text is parsed and written again with an indent of four. Key order and spacing
    // are then those of TJSON on both sides, and the spelling of the constant doesn't matter.
    EXPECT_EQ(r->GetPageAsFormatedJSON(1), QString::fromStdString(TJSON::parse(PageTwo.toStdString()).dump(4)));
    EXPECT_TRUE(r->GetPageAsFormatedJSON(2).isEmpty());
    EXPECT_EQ(r->GetFormatedJSON(),
              QString::fromStdString(TJSON::parse(PagesAnswer({PageOne, PageTwo}).toStdString()).dump(4)));
    // A page's own error is returned, not raised.
    EXPECT_FALSE(r->GetError(0).ErrorFound);
    // The details arrive as objects of any shape, so each entry is kept as its compact JSON text,
    // here {"x":1}.
    const TErrorStatus error = r->GetError(1);
    EXPECT_TRUE(error.ErrorFound);
    EXPECT_EQ(error.ErrorCode, 3);
    EXPECT_EQ(error.ErrorMessage, "Bad page");
    EXPECT_EQ(error.Details, QStringList{R"({"x":1})"});
    EXPECT_EQ(error.AsStr(), "Error \"Bad page\" (3)");
    // Without a page number the first page counts.
    EXPECT_EQ(r->ImageAnnotationContext().URI, "gs://b/f.pdf");
    EXPECT_EQ(r->ImageAnnotationContext().PageNumber, 1);
    EXPECT_TRUE(r->FaceAnnotation().empty());
    // The page has no safe search data. The record is returned all the same, with its likelihood
    // at the unknown value, so a caller needs no check for a missing record.
    EXPECT_EQ(r->SafeSearchAnnotation().AdultContent, lhUnknown);
    EXPECT_TRUE(r->ImagePropAnnotation().DominantColors.empty());
}

TEST_F(VisionML, AnswersOfAnotherShape)
{
    // The rows follow the answer from outside in. The outer "responses" must be an array of
    // exactly one element; a missing key or an object counts as 0. Then that element's own error
    // is reported, and then missing or empty pages. The last three rows fail earlier: a refusal
    // gives the server's message or, without one, the status text such as "Service Unavailable",
    // and a body that is no JSON is quoted in the message.
    const struct {
        const char *Name;
        TScriptedReply Reply;
        const char *Message;
        // Needed beside the message because a caller catches by type: a right text in the wrong
        // exception has to fail too.
        bool VisionError; // EVisionML, else EFirebaseResponse
    } rows[] = {
        {"two elements",
         TScriptedReply::Json(200, R"({"responses":[{"responses":[{}]},{"responses":[{}]}]})"),
         "ML Vision does not return one object as expected, but 2", true},
        {"no responses", TScriptedReply::Json(200, "{}"), "ML Vision does not return one object as expected, but 0",
         true},
        {"responses not an array", TScriptedReply::Json(200, R"({"responses":{"a":1}})"),
         "ML Vision does not return one object as expected, but 0", true},
        {"element with error, no pages",
         TScriptedReply::Json(200, R"({"responses":[{"error":{"code":3,"message":"Bad image data."}}]})"),
         "Bad image data.", true},
        {"element without pages", TScriptedReply::Json(200, R"({"responses":[{"totalPages":0}]})"), "no pages", true},
        {"empty pages", TScriptedReply::Json(200, R"({"responses":[{"responses":[]}]})"), "no pages", true},
        {"refused", TScriptedReply::Json(400, R"({"error":{"code":400,"message":"API key not valid."}})"),
         "API key not valid.", false},
        {"refused without message", TScriptedReply::Json(503, R"({})"), "Service Unavailable", false},
        {"no JSON", TScriptedReply::Json(200, "<html>"), "The reponse from the firestore is not a JSON: <html>", false},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.Name);
        Answer(r.Reply);
        try {
            Client->AnnotateFileSynchronous("AAA=", "image/png", {vmlLabelDetection}, 1, vmUnset);
            // Reached when the call returns normally, which would mean that a bad answer was taken
            // for a result.
            ADD_FAILURE() << "not raised";
        } catch (const EVisionML &e) {
            EXPECT_TRUE(r.VisionError);
            EXPECT_EQ(e.Message(), QLatin1String(r.Message));
        } catch (const EFirebaseResponse &e) {
            EXPECT_FALSE(r.VisionError);
            EXPECT_EQ(e.Message(), QLatin1String(r.Message));
        }
        // Declared inside the loop so that each row begins with empty texts. A message left from
        // the row before would end the wait below at once.
        QString id;
        QString error;
        // The same reply through the asynchronous form: the failure has to reach the error
        // callback with the request id that was passed in, and the result callback must stay
        // silent.
        Client->AnnotateFile("AAA=", "image/png", {vmlLabelDetection},
                             [&](IVisionMLResponsePtr) { ADD_FAILURE() << "result delivered"; },
                             [&](const QString &i, const QString &e) {
                                 id = i;
                                 error = e;
                             },
                             "req-7", 1, vmUnset);
        // The callback sets the id before the message, so once the message is seen the id is there
        // as well.
        ASSERT_TRUE(WaitUntil([&] { return !error.isEmpty(); }));
        EXPECT_EQ(id, "req-7");
        EXPECT_EQ(error, QLatin1String(r.Message));
    }
    // Without an error callback the failure is one log line.
    Client->AnnotateFile("AAA=", "image/png", {vmlLabelDetection}, nullptr, nullptr, "req-8", 1, vmUnset);
    // The server still gives the reply of the table's last row, hence the <html> in the line. A
    // row added at the end would change this text.
    ASSERT_TRUE(WaitUntil([&] {
        return Logs->Lines().contains(
            "VisionML.OnGetResponse Firebase failure in req-8: The reponse from the firestore is not a JSON: <html>");
    }));
    ExpectNoSecrets();
}

TEST(VisionMLText, TextOfParagraphsBlocksPagesAndAnnotation)
{
    // Builds a word the way the service sends it, one symbol for each letter: "so" becomes
    // {"symbols":[{"text":"s"},{"text":"o"}]}. The letters go into the JSON unescaped, so a quote
    // or a backslash must not be used.
    auto word = [](const char *text) {
        QString symbols;
        for (const char *c = text; *c; ++c)
            symbols += QStringLiteral(R"({"text":"%1"},)").arg(QLatin1Char(*c));
        // Takes off the comma behind the last symbol, which JSON does not allow.
        symbols.chop(1);
        return QStringLiteral(R"({"symbols":[%1]})").arg(symbols);
    };
    // The first page has three blocks: paragraphs with confidence 0.9, 0 and 0.95, then one
    // without words, then one with 0.5. The second page has a single paragraph without a
    // confidence. Each word names the paragraph it belongs to, so the texts below show which ones
    // got through.
    const QString annotation =
        QStringLiteral(R"({"text":"x","pages":[{"blocks":[{"paragraphs":[)"
                       R"({"confidence":0.9,"words":[%1,%2]},{"confidence":0,"words":[%3]},)"
                       R"({"confidence":0.95,"words":[%4]}]},{"paragraphs":[{"words":[]}]},)"
                       R"({"paragraphs":[{"confidence":0.5,"words":[%5]}]}]},{"blocks":[{"paragraphs":[{"words":[%6]}]}]}]})")
            .arg(word("Gut"), word("so"), word("Null"), word("Hoch"), word("Tief"), word("Zwei"));
    TTextAnnotation a;
    a.SetFromJSON(TJSON::parse(annotation.toStdString()));
    ASSERT_EQ(a.TextPages.size(), 2u);
    // The limit itself is excluded: a paragraph with 0.9 passes at 0.89 but not at 0.9. Its words
    // are joined by a blank.
    EXPECT_EQ(a.TextPages[0].Blocks[0].Paragraphs[0].GetText(0.89), "Gut so");
    EXPECT_EQ(a.TextPages[0].Blocks[0].Paragraphs[0].GetText(0.9), "");
    // Paragraphs, blocks and pages are all joined by one line break. The paragraph without words
    // adds no empty line between "Hoch" and "Tief".
    EXPECT_EQ(a.GetText(0.4), "Gut so\nNull\nHoch\nTief\nZwei");
    EXPECT_EQ(a.GetText(0.89), "Gut so\nNull\nHoch\nZwei");
    EXPECT_EQ(a.GetText(0.9), "Null\nHoch\nZwei");
    // "Hoch" goes at its own value, 0.95. "Null" stays at any limit tried here, because a
    // confidence of 0 is taken as not given and not as the worst one.
    EXPECT_EQ(a.GetText(0.95), "Null\nZwei");
    // A missing confidence is treated like 0, so the text of this page passes even at 0.99.
    EXPECT_EQ(a.TextPages[1].GetText(0.99), "Zwei");
}

TEST(VisionMLText, EnumerationsFromTheirTexts)
{
    // A text that is not in the table gives the unknown value and no error, so a value the service
    // adds later can still be read.
    EXPECT_EQ(TVisionMLText::LikelihoodFromStr("MAYBE"), lhUnknown);
    EXPECT_EQ(TVisionMLText::LikelihoodAsStr(TVisionMLText::LikelihoodFromStr("MAYBE")), "unknown likelihood");
    EXPECT_EQ(TVisionMLText::LikelihoodFromStr("VERY_LIKELY"), lhVeryLikely);
    EXPECT_EQ(TVisionMLText::LikelihoodFromStr("very_likely"), lhUnknown) << "likelihoods are compared as given";
    EXPECT_EQ(TVisionMLText::DetectedBreakTypeFromStr("eol_sure_space"), dbtEOLSureSpace) << "breaks ignore case";
    EXPECT_EQ(TVisionMLText::BlockTypeFromStr("BARCODE"), btBarcode);
    EXPECT_EQ(TVisionMLText::BlockTypeFromStr("QR"), btUnkown);
    EXPECT_EQ(TVisionMLText::FaceLandmarkTypeFromStr("LEFT_OF_LEFT_EYEBROW"), flmLeftOfLeftEyeBrow);
    EXPECT_EQ(TVisionMLText::FaceLandmarkTypeFromStr("LEFT_EYE_PUPIL"), flmLeftEyePupil);
    EXPECT_EQ(TVisionMLText::FaceLandmarkTypeFromStr("RIGHT_CHEEK_CENTER"), flmRightCheekCenter);
    EXPECT_EQ(TVisionMLText::FaceLandmarkTypeFromStr("NOSE"), flmUnkown);
    // The second argument tells whether the break stands before the symbol; it changes just the
    // opening words of the text.
    EXPECT_EQ(TVisionMLText::DetectedBreakAsStr(dtbHyphen, false), "Break: end line hyphen");
    EXPECT_EQ(TVisionMLText::DetectedBreakAsStr(dbtSpace, true), "Prepends break: regular space");
}

namespace {

// Makes a renderer for records that write several lines. Wrapping it in std::function hides the
// record type, so that records of different classes fit into one table. T needs a default
// constructor, SetFromJSON and AddStrings.
template <class T>
std::function<QStringList(const TJSON &)> Lines(int Indent)
{
    return [Indent](const TJSON &Json) {
        // A new record for each call, so no value of an earlier row can show up in a later one.
        T record;
        record.SetFromJSON(Json);
        QStringList s;
        record.AddStrings(s, Indent);
        return s;
    };
}

// The counterpart for records that have a text of one line. AsStr takes no indent, and the result
// is wrapped in a list so that both kinds compare alike.
template <class T>
std::function<QStringList(const TJSON &)> Line()
{
    return [](const TJSON &Json) {
        T record;
        record.SetFromJSON(Json);
        return QStringList{record.AsStr()};
    };
}

} // namespace

// Fixes the exact wording and indent of the texts, so a changed word in a record's output has to
// be changed here too. Nested records are indented two blanks further than their parent: with an
// indent of 2 the entity begins after two blanks and its vertices after four.
TEST(VisionMLText, GoldenTextsOfEveryRecordKind)
{
    // Missing data shows in different ways. A missing coordinate reads as 0, a missing alpha as 1
    // and a missing likelihood as unknown, while a missing entity score is left out of the line.
    // Records with nothing to show mostly give a sentence such as "No crop hints" instead of an
    // empty list.
    const struct {
        const char *Kind;
        // The \n in the row with two lines is a JSON escape in a raw string. Parsing makes a real
        // line break of it, and the record writes it back as backslash and n to keep the text on
        // one line. With pages present, the text follows them under "Text:" instead.
        const char *Json;
        // Picks Lines or Line together with the record type; the JSON itself does not say which
        // record it belongs to.
        std::function<QStringList(const TJSON &)> Render;
        // Fractions appear as percent with one decimal, 0.9534 as 95.3%. Angles and colours are
        // rounded to whole numbers: -12.6 gives -13, 3.5 gives 4, 254.6 gives 255 and an alpha of
        // 0.4 gives 0. A topicality of 0.505 next to a score of 0.5 is not printed, whereas 0.9
        // next to 0.9534 is. A uint64Value that is no number is dropped.
        QStringList Expected;
    } rows[] = {
        {"entity", R"({"mid":"/m/01","locale":"en","description":"Cat","score":0.9534,"topicality":0.9,)"
                   R"("boundingPoly":{"vertices":[{"x":1,"y":2},{"x":3}]},)"
                   R"("locations":[{"latLng":{"latitude":47.3769,"longitude":8.5417}}],)"
                   R"("properties":[{"name":"color","value":"grey","uint64Value":"42"},{"name":"n","value":"v","uint64Value":"x"}]})",
         Lines<TEntityAnnotation>(2),
         {"  \"Cat\" score 95.3% topicality 90.0% locale en (mid /m/01)", "    Vertices: [x: 1, y: 2] [x: 3, y: 0]",
          "    Location 1 of 1", "      Location latitude 47.376900 longitude  8.541700", "    Property 1 of 2",
          "      Property \"color\"=grey (42)", "    Property 2 of 2", "      Property \"n\"=v"}},
        {"entity, topicality as score", R"({"description":"Hund","score":0.5,"topicality":0.505})",
         Lines<TEntityAnnotation>(0), {"\"Hund\" score 50.0%"}},
        {"face", R"({"rollAngle":-12.6,"panAngle":3.5,"tiltAngle":0.4,"detectionConfidence":0.987,)"
                 R"("landmarkingConfidence":0.5,"joyLikelihood":"VERY_LIKELY","sorrowLikelihood":"VERY_UNLIKELY",)"
                 R"("angerLikelihood":"UNLIKELY","surpriseLikelihood":"POSSIBLE","underExposedLikelihood":"LIKELY",)"
                 R"("blurredLikelihood":"MAYBE","landmarks":[{"type":"NOSE_TIP","position":{"x":10.5,"y":20,"z":-0.25}}]})",
         Lines<TFaceAnnotation>(0),
         {"Face detection confidence 98.7%", "Face angles roll -13\u00b0 pan/yaw 4\u00b0 tilt/pitch 0\u00b0",
          "Landmarking confidence 50.0%",
          "Emotions: joy very likely, sorrow very unlikely, anger unlikely, surprise possible",
          "Face detection details: under exposed likely, blurred unknown likelihood, head wear unknown likelihood",
          "  Face landmark NOSE_TIP at [x: 10.5, y: 20, z: -0.25]"}},
        {"localized object", R"({"mid":"/m/0k4j","languageCode":"de","name":"Auto","score":0.81,)"
                             R"("boundingPoly":{"normalizedVertices":[{"x":0.1,"y":0.25},{"x":0.5}]}})",
         Lines<TLocalizedObjectAnnotation>(0),
         {"\"Auto\" language German score 81.0% (mid: /m/0k4j)",
          "  Normalized Vertices: [x: 0.1, y: 0.25] [x: 0.5, y: 0]"}},
        {"text page", R"({"property":{"detectedLanguages":[{"languageCode":"de","confidence":0.99}]},"width":612,)"
                      R"("height":792,"confidence":0.98,"blocks":[{"blockType":"TEXT","confidence":0.97,"paragraphs":[)"
                      R"({"confidence":0.96,"words":[{"confidence":0.95,"property":{"detectedBreak":{"type":"SPACE"}},)"
                      R"("symbols":[{"text":"J","confidence":0.94},{"text":"a","confidence":0.93,)"
                      R"("property":{"detectedBreak":{"type":"SPACE","isPrefix":true}}}]}]}]}]})",
         Lines<TTextPages>(0),
         {"width 612, height 792, confidence 98.0%, \"German\" confidence 99.0%", "  Block type: Text confidence 97.0%",
          "    Paragraph 1 of 1: Ja", "      Word 1 of 1: \"Ja\", confidence 95.0%, Break: regular space",
          "        Symbols 1 of 2: \"J\", 94.0% confidence",
          "        Symbols 2 of 2: \"a\", 93.0% confidence, Prepends break: regular space"}},
        {"text annotation with pages", R"({"text":"Ja","pages":[{"width":1,"height":2}]})",
         Lines<TTextAnnotation>(1), {" Text page 1 of 1", "   width 1, height 2, confidence 0.0%", " Text: Ja"}},
        {"text of lines", R"({"text":"Zeile 1\nZeile 2\n"})", Lines<TTextAnnotation>(0),
         {"Encoded text: Zeile 1\\nZeile 2\\n"}},
        {"no text", "{}", Lines<TTextAnnotation>(0), {"No text found"}},
        {"image properties",
         R"({"dominantColors":{"colors":[{"color":{"red":254.6,"green":0,"blue":12.4},"score":0.25,"pixelFraction":0.015},)"
         R"({"color":{"red":1,"green":2,"blue":3,"alpha":0.4},"score":0.1}]}})",
         Lines<TImagePropertiesAnnotation>(0),
         {"Dominant color 1 of 2: R255 G0 B12 A1, score 25.0%, pixel fraction 1.5%",
          "Dominant color 2 of 2: R1 G2 B3 A0, score 10.0%, pixel fraction 0.0%"}},
        {"no colours", "{}", Lines<TImagePropertiesAnnotation>(0), {"No dominante colors"}},
        {"crop hints", R"({"cropHints":[{"boundingPoly":{"vertices":[{"x":0,"y":0}]},"confidence":0.8,"importanceFraction":1}]})",
         Lines<TCropHintsAnnotation>(0),
         {"Crop hints 1 of 1", "  Confidence 80.0%, importance Fraction 100.0%", "    Vertices: [x: 0, y: 0]"}},
        {"no crop hints", "{}", Lines<TCropHintsAnnotation>(0), {"No crop hints"}},
        {"web detection",
         R"({"webEntities":[{"entityId":"/m/0bt9lr","score":0.75,"description":"Dog"},{"entityId":"/g/1","description":"Leash"}],)"
         R"("fullMatchingImages":[{"url":"https://e.x/a.jpg","score":0.5}],"partialMatchingImages":[{"url":"https://e.x/b.jpg"}],)"
         R"("pagesWithMatchingImages":[{"url":"https://e.x/p","pageTitle":"Hunde","score":0.2,)"
         R"("fullMatchingImages":[{"url":"https://e.x/c.jpg"}]}],"visuallySimilarImages":[{}],)"
         R"("bestGuessLabels":[{"label":"dog","languageCode":"en"},{"label":"Hund"}]})",
         Lines<TWebDetection>(0),
         {"\"Dog\" (Id /m/0bt9lr) 75.0% score", "\"Leash\" (Id /g/1)",
          "Full matching image 1 of 1: URL: https://e.x/a.jpg score 50.0%",
          "Partial matching image 1 of 1: URL: https://e.x/b.jpg", "\"Hunde\" URL: https://e.x/p score 20.0%",
          "  Full matching image 1 of 1: URL: https://e.x/c.jpg", "Visually similar image 1 of 1: No URL found",
          "Best guess labels 1 of 2: \"dog\" language English", "Best guess labels 2 of 2: \"Hund\""}},
        {"no web entities", "{}", Lines<TWebDetection>(0), {"No web entities found"}},
        {"no label", "{}", Line<TWebLabel>(), {"No label found"}},
        {"safe search", R"({"adult":"VERY_UNLIKELY","spoof":"UNLIKELY","medical":"POSSIBLE","violence":"LIKELY","racy":"MAYBE"})",
         Lines<TSafeSearchAnnotation>(2),
         {"  Likelihood for adult content: very unlikely", "  Likelihood for spoofed (fake) content: unlikely",
          "  Likelihood for medical image: possible", "  Likelihood for violent content: likely",
          "  Likelihood for racy content: unknown likelihood"}},
        {"product search",
         R"({"indexTime":"2024-03-01T10:20:30.5Z","results":[{"product":{"name":"projects/p/products/1",)"
         R"("displayName":"Schuh","description":"Rot","productCategory":"apparel-v2","productLabels":[{"key":"farbe","value":"rot"}]},)"
         R"("score":0.66,"image":"projects/p/img/1"}],"productGroupedResults":[{"boundingPoly":{"vertices":[{"x":1,"y":1}]},)"
         R"("results":[],"objectAnnotations":[{"mid":"/m/06rrc","languageCode":"en","name":"Shoe","score":0.9}]}]})",
         Lines<TProductSearchAnnotation>(0),
         {"Index time stamp 2024-03-01T10:20:30.500Z", "Product 1 of 1", "  Product \"Schuh\"",
          "    Name: projects/p/products/1", "    Description: Rot", "    Product category: apparel-v2",
          "    Label 1 of 1: \"farbe\"= rot", "    image projects/p/img/1", "    score 66.0%", "Grouped product 1 of 1",
          "  Vertices: [x: 1, y: 1]", "  Object annotation 1 of 1: \"Shoe\" language English score 90.0% (mid: /m/06rrc)"}},
        {"no products", "{}", Lines<TProductSearchAnnotation>(0), {"No products found"}},
        {"context", R"({"uri":"gs://b/f.pdf","pageNumber":3})", Line<TImageAnnotationContext>(),
         {"URI: gs://b/f.pdf, Page number: 3"}},
        {"language unknown to the table", R"({"languageCode":"xx"})", Line<TDetectedLanguage>(), {"\"xx?\""}},
        {"error", R"({"code":7,"message":"Denied"})", Line<TErrorStatus>(), {"Error \"Denied\" (7)"}},
        {"bounding poly of both kinds", R"({"vertices":[{"x":5,"y":6}],"normalizedVertices":[{"x":0.5,"y":1}]})",
         Line<TBoundingPoly>(), {"Vertices: [x: 5, y: 6], Normalized Vertices: [x: 0.5, y: 1]"}},
    };
    // EXPECT lets the remaining rows run after a mismatch, and Kind names the row that differs.
    for (const auto &r : rows)
        EXPECT_EQ(r.Render(TJSON::parse(r.Json)), r.Expected) << r.Kind;
}

TEST(VisionMLText, DataOfAnotherTypeReadsAsEmpty)
{
    // Keys of a wrong type or out of range never trip the reader.
    TFaceAnnotation face;
    // The JSON is well formed; it is the types that are wrong. A text for a number reads as 0, an
    // object for a list as no entries and a number for a likelihood as unknown. The huge panAngle
    // only has to be read without an exception.
    face.SetFromJSON(TJSON::parse(R"({"rollAngle":"x","landmarks":{"a":1},"joyLikelihood":5,"panAngle":1e300})"));
    EXPECT_EQ(face.RollAngle, 0);
    EXPECT_TRUE(face.FaceLandmarks.empty());
    EXPECT_EQ(face.JoyLikelihood, lhUnknown);
    TTextPages page;
    // A double outside the range of int can't simply be cast, since C++ leaves the result
    // undefined. The values are held at the limits of int instead, 1e20 at the largest and -1e20
    // at the smallest.
    page.SetFromJSON(TJSON::parse(R"({"width":1e20,"height":-1e20,"blocks":[1,"x",null]})"));
    EXPECT_EQ(page.Width, std::numeric_limits<int>::max());
    EXPECT_EQ(page.Height, std::numeric_limits<int>::min());
    // Entries that are no objects are not skipped: each still makes an empty block, so the
    // positions match those in the JSON. These blocks add nothing to the text.
    EXPECT_EQ(page.Blocks.size(), 3u);
    EXPECT_EQ(page.GetText(0), "");
    TColorInfo color;
    // An array where the whole record should be an object is read as one without keys, so alpha
    // has its default of 1, as for a colour sent without it.
    color.SetFromJSON(TJSON::parse("[1,2]"));
    EXPECT_EQ(color.Alpha, 1);
}

TEST(VisionMLConfiguration, MadeOnceWithProjectRegionAndKey)
{
    // A region other than the one expected below is passed on purpose; with the same region the
    // check could not tell where the client got its own from.
    auto config = TFirebaseConfiguration::Create("key-1", "proj", "", "", "europe-west6");
    const IVisionMLPtr vision = config->VisionML();
    // Compares the pointers: the configuration makes the client on first use and hands out the
    // same one afterwards, so callers share it.
    EXPECT_EQ(config->VisionML(), vision);
    // The project and the region are read from the concrete class. The cast gives null for any
    // other implementation, which the ASSERT catches before the pointer is used.
    const auto client = std::dynamic_pointer_cast<TVisionML>(vision);
    ASSERT_TRUE(client);
    EXPECT_EQ(client->ProjectID(), "proj");
    EXPECT_EQ(client->ServerRegion(), "us-central1") << "the region of the service, not of the project";
    // One required value is empty in each round and the other is given, so the message has to name
    // the one that is missing.
    for (auto [key, project, message] :
         {std::tuple{"", "proj", "ApiKey is required for VisionML"}, std::tuple{"k", "", "ProjectID is required for VisionML"}}) {
        try {
            // Both calls stand inside the try, so the check holds whichever of them raises. A
            // return without an exception is reported with the message that was expected.
            TFirebaseConfiguration::Create(key, project)->VisionML();
            ADD_FAILURE() << message;
        } catch (const EFirebaseConfiguration &e) {
            EXPECT_EQ(e.Message(), QLatin1String(message));
        }
    }
}
