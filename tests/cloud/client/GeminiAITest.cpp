// The generative AI client against the scripted server in the shapes of the service's REST
// interface ("models" with "nextPageToken", "generateContent" with "candidates",
// "promptFeedback", "usageMetadata", "modelVersion", "countTokens" with "totalTokens"): every
// request checked on the wire, the request document, schemas and answers.
#include "tests/cloud/client/CloudTestSupport.h"
#include "cloud/client/Configuration.h"
#include "cloud/client/FirebaseResponse.h"
#include "cloud/client/GeminiAI.h"

#include <QCoreApplication>

#include <QBuffer>
#include <QDir>
#include <QFile>

using namespace CloudTest;
using TestSupport::TRecordedRequest;
using TestSupport::TScriptedReply;
using TestSupport::WaitUntil;

namespace {

// Model a has its details filled in, model b little more than its name, so the parser has to cope
// with absent members. Both names carry the prefix "models/", which the client removes for its
// list of names and for the key of its cache.
const QByteArray ModelList =
    R"({"models":[{"name":"models/a","version":"001","displayName":"Modell A","description":"Erstes",)"
    R"("inputTokenLimit":30720,"outputTokenLimit":2048,"supportedGenerationMethods":["generateContent","countTokens"],)"
    R"("temperature":0.9,"maxTemperature":2,"topP":1,"topK":40},{"name":"models/b","baseModelId":"b"}],)"
    R"("nextPageToken":"Cg5tb2RlbHMvYg=="})";

// A fragment without braces, to be joined into an answer after a comma or an opening brace. It
// holds the two members that the response parser insists on; without either of them an answer ends
// as grsParseError.
const QByteArray Usage = R"("usageMetadata":{"promptTokenCount":4,"candidatesTokenCount":7,"totalTokenCount":11},)"
                         R"("modelVersion":"gemini-x-001")";

QByteArray Candidate(const QStringList &Parts, const char *Finish = "STOP", int Index = 0)
{
    QStringList parts;
    for (const QString &p : Parts)
        parts << QStringLiteral(R"({"text":"%1"})").arg(p);
    // The first arg call fills %1 and %2 in one pass, the second fills the lowest marker left,
    // which is %3. A part that itself contained a marker such as %1 would be taken for that one,
    // so the parts must be free of them.
    return QStringLiteral(R"({"content":{"parts":[%1],"role":"model"},"finishReason":"%2","index":%3,)"
                          R"("safetyRatings":[{"category":"HARM_CATEGORY_HARASSMENT","probability":"LOW",)"
                          R"("probabilityScore":0.2,"severity":"MEDIUM","severityScore":0.3}]})")
        .arg(parts.join(QLatin1Char(',')), QLatin1String(Finish))
        .arg(Index)
        .toUtf8();
}

// Points a client at the scripted server. A test sets the reply with Answer, calls the client and
// then checks the recorded request with ExpectWire.
class GeminiAI : public CloudFixture {
protected:
    void SetUp() override
    {
        // The base class is set up before its Server is asked for the address. The /gl added to
        // the address is what the expected targets in these tests begin with.
        CloudFixture::SetUp();
        TFirebaseServices::SetBaseAddress(TFirebaseServices::svcGeminiAI, Server.BaseUrl() + QStringLiteral("/gl"));
        Client = std::make_shared<TGeminiAI>(ApiKey, "gemini-x");
    }
    // The reply stays in force for every later request until the next Answer, so a blocking and an
    // asynchronous call can share it. The lambda keeps its own copy, which allows passing a
    // temporary.
    void Answer(const TScriptedReply &Reply)
    {
        Cloud.Resource = [Reply](const TRecordedRequest &) { return Reply; };
    }
    // The requests add up over the whole test and are not cleared by Answer; tests therefore
    // compare with running totals or remember the size beforehand.
    QList<TRecordedRequest> Sent() const { return Cloud.RequestsTo(""); }
    // Compares target and body byte for byte, so the order of members and the way numbers and
    // special characters are written count too. A GET leaves Body at its default and must have
    // been sent without one. The API key travels in the query, hence no Authorization header may
    // appear.
    void ExpectWire(const TRecordedRequest &R, const QByteArray &Method, const QByteArray &Target,
                    const QByteArray &Body = QByteArray())
    {
        EXPECT_EQ(R.Method, Method);
        EXPECT_EQ(R.Target, Target);
        EXPECT_EQ(R.Body, Body);
        EXPECT_TRUE(R.Header("Authorization").isEmpty());
    }

    std::shared_ptr<TGeminiAI> Client;
};

// Makes a response from a body without any network, for tests that look at parsing alone.
// HasResponse must be set, since the body is to be treated as a server's answer and not as a
// failed transfer.
IGeminiAIResponsePtr ResponseOf(const QByteArray &Body, int Status = 200)
{
    NetTransfer::TResult r;
    r.HasResponse = true;
    r.Status = Status;
    r.StatusText = Status == 200 ? QStringLiteral("OK") : QStringLiteral("Bad Request");
    r.Body = Body;
    return std::make_shared<TGeminiResponse>(TFirebaseResponse(r));
}

} // namespace

TEST_F(GeminiAI, ModelListFillsTheCacheOfDetails)
{
    Answer(TScriptedReply::Json(200, ModelList));
    // The old entry must be gone afterwards: the list is replaced, not extended.
    QStringList names{"stale"};
    Client->FetchListOfModelsSynchronous(names);
    EXPECT_EQ(names, (QStringList{"a", "b"}));
    ASSERT_EQ(Sent().size(), 1);
    ExpectWire(Sent().last(), "GET", "/gl/v1beta/models?key=test-api-key-0815");

    const TGeminiModelDetails a = Client->FetchModelDetailsSynchronous("a");
    EXPECT_EQ(Sent().size(), 1) << "answered from the cache";
    // The details keep the full name with its prefix, although they were asked for and cached
    // under "a".
    EXPECT_EQ(a.ModelFullName, "models/a");
    EXPECT_EQ(a.Version, "001");
    EXPECT_EQ(a.DisplayName, "Modell A");
    EXPECT_EQ(a.InputTokenLimit, 30720);
    EXPECT_EQ(a.OutputTokenLimit, 2048);
    EXPECT_EQ(a.SupportedGenerationMethods, (QStringList{"generateContent", "countTokens"}));
    EXPECT_DOUBLE_EQ(a.Temperature, 0.9);
    EXPECT_DOUBLE_EQ(a.MaxTemperature, 2);
    EXPECT_EQ(a.TopK, 40);
    bool handedOver = false;
    Client->FetchModelDetails("b", [&](const TGeminiModelDetails &d, const QString &error) {
        handedOver = d.BaseModelId == "b" && error.isEmpty();
    });
    EXPECT_TRUE(handedOver) << "a cached entry is handed over before the call returns";
    EXPECT_EQ(Sent().size(), 1);

    // The asynchronous list of a fresh client, then its details from the cache.
    auto fresh = std::make_shared<TGeminiAI>(ApiKey, "gemini-x");
    // The optional tells a callback that has not run yet from one that delivered an empty list, so
    // the wait ends correctly in both cases.
    std::optional<QStringList> listed;
    fresh->FetchListOfModels([&](const QStringList *models, const QString &error) {
        EXPECT_TRUE(error.isEmpty());
        // The callback gets a pointer that is null on failure. The placeholder turns that case
        // into a readable mismatch instead of a crash.
        listed = models ? *models : QStringList{"<none>"};
    });
    ASSERT_TRUE(WaitUntil([&] { return listed.has_value(); }));
    EXPECT_EQ(*listed, (QStringList{"a", "b"}));
    handedOver = false;
    fresh->FetchModelDetails("a", [&](const TGeminiModelDetails &d, const QString &) { handedOver = d.TopK == 40; });
    EXPECT_TRUE(handedOver);
    EXPECT_EQ(fresh->FetchModelDetailsSynchronous("b").BaseModelId, "b");
    EXPECT_EQ(Sent().size(), 2);
    ExpectNoSecrets();
}

TEST_F(GeminiAI, ModelDetailsAndFailures)
{
    Answer(TScriptedReply::Json(200, R"({"name":"models/c","topK":3})"));
    // No list was fetched before, so the cache is empty and the details are requested one model at
    // a time, with the name in the path.
    EXPECT_EQ(Client->FetchModelDetailsSynchronous("c").TopK, 3);
    ExpectWire(Sent().last(), "GET", "/gl/v1beta/models/c?key=test-api-key-0815");
    TGeminiModelDetails detail;
    // An empty error means success and cannot serve as the mark for "not called yet"; any other
    // text can, and the wait ends when the callback overwrites it.
    QString error = "unset";
    // A new client is needed because the first one has model c in its cache by now and would
    // answer without a request.
    auto other = std::make_shared<TGeminiAI>(ApiKey, "gemini-x");
    other->FetchModelDetails("c", [&](const TGeminiModelDetails &d, const QString &e) {
        detail = d;
        error = e;
    });
    ASSERT_TRUE(WaitUntil([&] { return error != "unset"; }));
    EXPECT_EQ(detail.TopK, 3);
    EXPECT_TRUE(error.isEmpty());
    EXPECT_EQ(other->FetchModelDetailsSynchronous("c").TopK, 3) << "cached under the name without models/";
    // The count is kept here so that the refused calls below can be checked without knowing how
    // many requests went before.
    const int sent = Sent().size();

    // Refused: blocking forms give empty results, asynchronous ones the service's message.
    Answer(TScriptedReply::Json(400, R"({"error":{"code":400,"message":"API key not valid."}})"));
    QStringList names{"x"};
    Client->FetchListOfModelsSynchronous(names);
    // A refusal empties the caller's list, so names from an earlier call cannot pass for the
    // current answer.
    EXPECT_TRUE(names.isEmpty());
    EXPECT_EQ(Client->FetchModelDetailsSynchronous("d").ModelFullName, "");
    error = "unset";
    bool gotList = true;
    Client->FetchListOfModels([&](const QStringList *models, const QString &e) {
        gotList = models != nullptr;
        error = e;
    });
    ASSERT_TRUE(WaitUntil([&] { return error != "unset"; }));
    EXPECT_FALSE(gotList);
    EXPECT_EQ(error, "API key not valid.");
    error = "unset";
    Client->FetchModelDetails("d", [&](const TGeminiModelDetails &d, const QString &e) {
        detail = d;
        error = e;
    });
    ASSERT_TRUE(WaitUntil([&] { return error != "unset"; }));
    EXPECT_EQ(detail.ModelFullName, "");
    EXPECT_EQ(error, "API key not valid.");
    // Four calls, four requests. Model d was asked for twice and was sent twice, which proves that
    // a failure is not cached as empty details.
    EXPECT_EQ(Sent().size(), sent + 4);

    // A successful answer without "models" is malformed: the blocking list raises.
    Answer(TScriptedReply::Json(200, R"({"nextPageToken":"x"})"));
    EXPECT_ANY_THROW(Client->FetchListOfModelsSynchronous(names));
    // Without a callback the failure is one log line.
    Answer(TScriptedReply::Dropped());
    Client->FetchListOfModels(nullptr);
    // The beginning of the line is compared, as the rest is the text of the network failure. The
    // line is awaited because the call returns before the connection has failed.
    ASSERT_TRUE(WaitUntil([&] {
        for (const QString &l : Logs->Lines())
            if (l.startsWith("Gemini.OnFetchModelsErrorResp Firebase failure in Gemini.Get.Models: "))
                return true;
        return false;
    }));
    ExpectNoSecrets();
}

TEST_F(GeminiAI, GenerateOnTheWire)
{
    const QByteArray answer = "{\"candidates\":[" + Candidate({"Gr\\u00fc\\u00dfe"}) + "]," + Usage + "}";
    Answer(TScriptedReply::Json(200, answer));
    const IGeminiAIResponsePtr r = Client->GenerateContentByPromptSynchronous("Hallo Welt");
    // A plain prompt is sent without a "role" member, while a request object, further down, writes
    // "role":"user".
    ExpectWire(Sent().last(), "POST", "/gl/v1beta/models/gemini-x:generateContent?key=test-api-key-0815",
               R"({"contents":[{"parts":[{"text":"Hallo Welt"}]}]})");
    EXPECT_TRUE(r->IsValid());
    EXPECT_EQ(r->ResultState(), grsValid);
    EXPECT_EQ(r->ResultStateStr(), "Valid");
    // One candidate with one part is returned as the bare text. Headings and bullets are added for
    // several candidates.
    EXPECT_EQ(r->ResultAsMarkDown(), "Gr\u00fc\u00dfe");
    EXPECT_EQ(r->ModelVersion(), "gemini-x-001");
    EXPECT_EQ(r->UsageMetaData().PromptTokenCount, 4);
    EXPECT_EQ(r->UsageMetaData().GeneratedTokenCount, 7);
    EXPECT_EQ(r->UsageMetaData().TotalTokenCount, 11);
    EXPECT_EQ(r->FinishReasonsCommaSepStr(), "Stop");
    EXPECT_EQ(r->FailureDetail(), "");
    // The result is copied out before its ratings are referenced below, so the reference stays
    // valid to the end of the test.
    const TGeminiAIResult result = r->EvalResult(0);
    EXPECT_EQ(result.FinishReasonAsStr(), "Stop");
    const TGeminiSafetyRating &rating = result.SafetyRatings[hcHarassment];
    // The service's words become ranks: LOW is 2 and, for the severity, MEDIUM is 3. A category
    // that the answer does not mention stays at 0, as hate speech does here.
    EXPECT_EQ(rating.Probability, 2);
    EXPECT_EQ(rating.Severity, 3);
    EXPECT_DOUBLE_EQ(rating.ProbabilityScore, 0.2);
    EXPECT_DOUBLE_EQ(rating.SeverityScore, 0.3);
    EXPECT_EQ(result.SafetyRatings[hcHateSpeech].Probability, 0);
    EXPECT_EQ(r->RawJSONResult(), TJSON::parse(answer.toStdString()));

    // The asynchronous form sends the request's own document.
    auto request = TGeminiAIRequest::Create();
    // The arguments are temperature, TopP, output tokens and TopK. Four different values reveal
    // swapped ones, and 0.5 and 0.25 are exact in binary, so the body has no rounding tail.
    request->Prompt("Frage")->ModelParameter(0.5, 0.25, 100, 3);
    IGeminiAIResponsePtr async;
    Client->GenerateContentByRequest(request, [&](IGeminiAIResponsePtr resp) { async = resp; });
    ASSERT_TRUE(WaitUntil([&] { return async != nullptr; }));
    EXPECT_TRUE(async->IsValid());
    ExpectWire(Sent().last(), "POST", "/gl/v1beta/models/gemini-x:generateContent?key=test-api-key-0815",
               R"({"contents":[{"parts":[{"text":"Frage"}],"role":"user"}],"generationConfig":)"
               R"({"temperature":0.5,"topP":0.25,"maxOutputTokens":100,"topK":3}})");
    ExpectNoSecrets();
}

TEST_F(GeminiAI, WithoutModelNothingIsSent)
{
    // The server would answer, so a missing request below is due to the client's own refusal.
    Answer(TScriptedReply::Json(200, "{}"));
    Client->SetModel("");
    QString error;
    int cached = 0;
    // The eight calls cover prompt and request, blocking and asynchronous, generating and
    // counting. The asynchronous ones must raise in the call itself as well and not report through
    // the callback; several are passed no callback at all.
    const std::function<void()> calls[] = {
        [&] { Client->GenerateContentByPromptSynchronous("x"); },
        [&] { Client->GenerateContentByPrompt("x", [](IGeminiAIResponsePtr) {}); },
        [&] { Client->GenerateContentByRequestSynchronous(TGeminiAIRequest::Create()); },
        [&] { Client->GenerateContentByRequest(TGeminiAIRequest::Create(), nullptr); },
        [&] { Client->CountTokenOfPromptSynchronous("x", error, cached); },
        [&] { Client->CountTokenOfPrompt("x", nullptr); },
        [&] { Client->CountTokenOfRequestSynchronous(TGeminiAIRequest::Create(), error, cached); },
        [&] { Client->CountTokenOfRequest(TGeminiAIRequest::Create(), nullptr); },
    };
    for (const auto &call : calls) {
        try {
            call();
            ADD_FAILURE() << "no refusal";
        } catch (const EGeminiAIRequest &e) {
            EXPECT_EQ(e.Message(), "SetModel first");
        }
    }
    // Gives a request that was queued despite the refusal the chance to go out; without this the
    // check of Sent could pass too early.
    QCoreApplication::processEvents();
    EXPECT_TRUE(Sent().isEmpty());
    Client->SetModel("m2");
    // The answer {} is no usable result, but that ends in a failed response and not in an
    // exception, so the path of the request can be checked right after.
    Client->GenerateContentByPromptSynchronous("x");
    EXPECT_EQ(Sent().last().Path(), QByteArray("/gl/v1beta/models/m2:generateContent"));
}

TEST_F(GeminiAI, FailedGenerationIsAResponseNotAnException)
{
    // Each row goes through the blocking and the asynchronous form, and both must give the same
    // state and detail. A null Detail stands for a text that depends on the network and merely has
    // to be non-empty.
    const struct {
        const char *Name;
        TScriptedReply Reply;
        TGeminiAIResultState State;
        const char *Detail;
    } rows[] = {
        {"refused", TScriptedReply::Json(400, R"({"error":{"code":400,"message":"X"}})"), grsTransmitError, "X"},
        {"no JSON", TScriptedReply::Json(502, "<html>"), grsTransmitError,
         "The reponse from the firestore is not a JSON: <html>"},
        {"no usage", TScriptedReply::Json(200, "{\"candidates\":[" + Candidate({"a"}) + "],\"modelVersion\":\"v\"}"),
         grsParseError, "[json.exception.out_of_range.403] key 'usageMetadata' not found"},
        {"no model version",
         TScriptedReply::Json(200, "{\"candidates\":[" + Candidate({"a"}) + R"(],"usageMetadata":{}})"), grsParseError,
         "[json.exception.out_of_range.403] key 'modelVersion' not found"},
        {"no candidates", TScriptedReply::Json(200, "{" + Usage + "}"), grsParseError, "No result candidates found"},
        {"unknown block reason",
         TScriptedReply::Json(200, R"({"promptFeedback":{"blockReason":"PROHIBITED_CONTENT"},)" + Usage + "}"),
         grsUnknown, "PROHIBITED_CONTENT?"},
        {"blocked for safety", TScriptedReply::Json(200, R"({"promptFeedback":{"blockReason":"SAFETY"},)" + Usage + "}"),
         grsBlockedBySafety, "Blocked by safety"},
        {"blocked otherwise", TScriptedReply::Json(200, R"({"promptFeedback":{"blockReason":"OTHER"},)" + Usage + "}"),
         grsBlockedbyOtherReason, "Blocked by other reason"},
        {"dropped", TScriptedReply::Dropped(), grsTransmitError, nullptr},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.Name);
        Answer(r.Reply);
        IGeminiAIResponsePtr blocking;
        // Blocking is assigned inside the macro, so an exception would leave it null; the loop
        // below relies on both responses being set.
        EXPECT_NO_THROW(blocking = Client->GenerateContentByPromptSynchronous("x"));
        IGeminiAIResponsePtr async;
        Client->GenerateContentByPrompt("x", [&](IGeminiAIResponsePtr resp) { async = resp; });
        ASSERT_TRUE(WaitUntil([&] { return async != nullptr; }));
        for (const IGeminiAIResponsePtr &resp : {blocking, async}) {
            EXPECT_EQ(resp->ResultState(), r.State);
            EXPECT_FALSE(resp->IsValid());
            // A parse error can come after candidates were read. Where "usageMetadata" or
            // "modelVersion" is missing, the detail is the JSON library's message, which begins
            // with a bracket, and the one candidate read so far still counts. "No result
            // candidates found" is a parse error too, but with 0 results. The state is compared
            // first, so the null Detail of the dropped row is not touched.
            EXPECT_EQ(resp->NumberOfResults(), r.State == grsParseError && r.Detail[0] == '[' ? 1 : 0);
            // Even where a candidate was read before the error, its text is not handed out.
            EXPECT_EQ(resp->ResultAsMarkDown(), "");
            if (r.Detail) {
                EXPECT_EQ(resp->FailureDetail(), QLatin1String(r.Detail));
            } else {
                EXPECT_FALSE(resp->FailureDetail().isEmpty());
            }
        }
    }
    EXPECT_EQ(ResponseOf("{}")->RawFormatedJSONResult(), "{}");
    // A response can also be made from the text of a transfer failure. There is no JSON then, so
    // the raw result is null, and the formatted one falls back to that text.
    const TGeminiResponse transmit(QStringLiteral("Verbindung weg"));
    EXPECT_EQ(transmit.RawJSONResult(), TJSON(nullptr));
    EXPECT_EQ(transmit.RawFormatedJSONResult(), "Verbindung weg");
    EXPECT_EQ(TGeminiResponse(QString()).RawFormatedJSONResult(), "?");
    EXPECT_EQ(transmit.ResultStateStr(), "TransmitError");

    // Without a callback only the log learns of the failure, under the asynchronous request id.
    Answer(TScriptedReply::Dropped());
    Client->GenerateContentByPrompt("x", nullptr);
    ASSERT_TRUE(WaitUntil([&] {
        for (const QString &l : Logs->Lines())
            if (l.startsWith("Gemini.OnGenerateContentResponse Firebase failure in Gemini.generate.Content: "))
                return true;
        return false;
    }));
    ExpectNoSecrets();
}

TEST_F(GeminiAI, CountingTokens)
{
    // The two forms differ in what they report on failure: the blocking one extracts the service's
    // message or adds its own wording, the asynchronous one passes the body on. Hence two columns;
    // for a missing "totalTokens" they agree. The numbers are 0 in the failed rows.
    const struct {
        TScriptedReply Reply;
        int Total;
        int Cached;
        const char *Error; // blocking
        const char *AsyncError;
    } rows[] = {
        {TScriptedReply::Json(200, R"({"totalTokens":31})"), 31, 0, "", ""},
        {TScriptedReply::Json(200, R"({"totalTokens":31,"cachedContentTokenCount":12})"), 31, 12, "", ""},
        {TScriptedReply::Json(400, R"({"error":{"message":"X"}})"), 0, 0, "X", R"({"error":{"message":"X"}})"},
        {TScriptedReply::Json(200, R"({"total":1})"), 0, 0, "[json.exception.out_of_range.403] key 'totalTokens' not found",
         "[json.exception.out_of_range.403] key 'totalTokens' not found"},
        {TScriptedReply::Json(200, "nope"), 0, 0, "The reponse from the firestore is not a JSON: nope", "nope"},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.Reply.Body.constData());
        Answer(r.Reply);
        // Stale values go in so that the test notices an output that is left untouched. On success
        // the error has to be cleared, and the cached count has to be 0 when the answer does not
        // mention it.
        QString error = "stale";
        int cached = -1;
        EXPECT_EQ(Client->CountTokenOfPromptSynchronous("Zähle", error, cached), r.Total);
        EXPECT_EQ(cached, r.Cached);
        EXPECT_EQ(error, QLatin1String(r.Error));
        ExpectWire(Sent().last(), "POST", "/gl/v1beta/models/gemini-x:countTokens?key=test-api-key-0815",
                   R"({"contents":[{"parts":[{"text":"Z\u00e4hle"}]}]})");
        // A flag of its own ends the wait, because on success the error is empty and the numbers
        // may be 0, neither of which differs reliably from "not called yet".
        bool done = false;
        int total = -1;
        int asyncCached = -1;
        QString asyncError;
        Client->CountTokenOfRequest(TGeminiAIRequest::Create()->Prompt("p"), [&](int t, int c, const QString &e) {
            total = t;
            asyncCached = c;
            asyncError = e;
            done = true;
        });
        ASSERT_TRUE(WaitUntil([&] { return done; }));
        EXPECT_EQ(total, r.Total);
        EXPECT_EQ(asyncCached, r.Cached);
        EXPECT_EQ(asyncError, QLatin1String(r.AsyncError));
        EXPECT_EQ(Sent().last().Body, QByteArray(R"({"contents":[{"parts":[{"text":"p"}],"role":"user"}]})"));
    }
}

TEST(GeminiAIRequest, DocumentOfPromptsParametersAndDialogue)
{
    // A new request already has one user content with an empty list of parts. The first prompt
    // fills this list instead of adding a content, and a second one is refused because the list
    // has its text.
    auto request = TGeminiAIRequest::Create();
    EXPECT_EQ(request->AsJSON(), TJSON::parse(R"({"contents":[{"parts":[],"role":"user"}]})"));
    IGeminiAIRequestPtr same = request->Prompt("Was ist 1+1?");
    EXPECT_EQ(same.get(), request.get());
    try {
        request->Prompt("noch eine");
        ADD_FAILURE() << "second prompt taken";
    } catch (const EGeminiAIRequest &e) {
        EXPECT_EQ(e.Message(), "Gemini AI support only one prompt per part");
    }
    EXPECT_THROW(request->PromptWithMediaData("x", "image/png", nullptr), EGeminiAIRequest);

    // Temperature and TopP outside 0..1, with two decimals and a point.
    const struct {
        double Temperature;
        double TopP;
        const char *Message;
    } bad[] = {{1.5, 0.5, "Temperatur out of range 0..1: 1.50"},
               {-0.001, 0.5, "Temperatur out of range 0..1: -0.00"},
               {0.5, 1.25, "TopP out of range 0..1: 1.25"},
               {std::nan(""), 0.5, "Temperatur out of range 0..1: nan"}};
    // The range is checked on the value itself and not on the text in the message: -0.001 is
    // refused although it prints as -0.00. NaN has to be refused too, though it is neither below 0
    // nor above 1, so a check for those two cases alone would let it through.
    for (const auto &b : bad) {
        try {
            request->ModelParameter(b.Temperature, b.TopP, 10, 1);
            ADD_FAILURE() << b.Message;
        } catch (const EGeminiAIRequest &e) {
            EXPECT_EQ(e.Message(), QLatin1String(b.Message));
        }
    }
    EXPECT_FALSE(request->AsJSON().contains("generationConfig")) << "a refused parameter changes nothing";
    // Both bounds belong to the range: temperature 1 and TopP 0 are accepted.
    request->ModelParameter(1, 0, 256, 40);
    request->SetStopSequences({"ENDE", "\n\n"});
    // The unspecific category is skipped silently and the request returned as usual, so a chain of
    // calls is not interrupted.
    EXPECT_EQ(request->SetSafety(hcUnspecific, sblNone).get(), request.get());
    EXPECT_FALSE(request->AsJSON().contains("safetySettings"));
    // A threshold of sblUseDefault is not left out: it is written as
    // HARM_BLOCK_THRESHOLD_UNSPECIFIED in an entry of its own.
    request->SetSafety(hcDangerousContent, sblLowAndAbove)->SetSafety(hcMedicalAdvice, sblUseDefault);
    // Answer and question each add a finished content with its own role, after which no list of
    // parts is open for a prompt.
    request->AddAnswerForNextRequest("2");
    request->AddQuestionForNextRequest("Und 2+2?");
    // Without an open part list a prompt starts the user's next turn.
    request->Prompt("Bitte kurz.");
    // The texts are compared instead of the values, since the JSON library treats 1 and 1.0 as
    // equal. This way the temperature has to be written as 1.0 and the token limit as 256.
    EXPECT_EQ(request->AsJSON().dump(),
              TJSON::parse(R"({"contents":[{"parts":[{"text":"Was ist 1+1?"}],"role":"user"},)"
                           R"({"role":"model","parts":[{"text":"2"}]},{"role":"user","parts":[{"text":"Und 2+2?"}]},)"
                           R"({"parts":[{"text":"Bitte kurz."}],"role":"user"}],)"
                           R"("generationConfig":{"temperature":1.0,"topP":0.0,"maxOutputTokens":256,"topK":40,)"
                           R"("stopSequences":["ENDE","\n\n"]},"safetySettings":[)"
                           R"({"category":"HARM_CATEGORY_DANGEROUS_CONTENT","threshold":"BLOCK_LOW_AND_ABOVE"},)"
                           R"({"category":"HARM_CATEGORY_MEDICAL","threshold":"HARM_BLOCK_THRESHOLD_UNSPECIFIED"}]})")
                  .dump());

    // A clone keeps the dialogue, not the configuration, and prompts into its last content.
    auto clone = TGeminiAIRequest::Create();
    // The contents are taken over by the target, which is why its own empty first content does not
    // show up in front of them.
    clone->CloneWithoutCfgAndSettings(request);
    const TJSON copy = clone->AsJSON();
    EXPECT_FALSE(copy.contains("generationConfig"));
    EXPECT_FALSE(copy.contains("safetySettings"));
    EXPECT_EQ(copy["contents"], request->AsJSON()["contents"]);
    EXPECT_THROW(clone->Prompt("mehr"), EGeminiAIRequest) << "its last content has its prompt";
    auto empty = TGeminiAIRequest::Create();
    // Source and target are the same object here, so cloning must not clear its contents before it
    // has read them.
    empty->CloneWithoutCfgAndSettings(empty); // one empty user content: cloneable
    // A request made by Create starts with one content, so the case of none needs another
    // implementation of the interface. AsJSON is the one method with a meaningful answer, and it
    // is enough to make the clone fail for the right reason.
    struct TNoContents : IGeminiAIRequest {
        IGeminiAIRequestPtr Prompt(const QString &) override { return nullptr; }
        IGeminiAIRequestPtr PromptWithMediaData(const QString &, const QString &, QIODevice *) override
        {
            return nullptr;
        }
        IGeminiAIRequestPtr ModelParameter(double, double, quint32, quint32) override { return nullptr; }
        IGeminiAIRequestPtr SetStopSequences(const QStringList &) override { return nullptr; }
        IGeminiAIRequestPtr SetSafety(THarmCategory, TSafetyBlockLevel) override { return nullptr; }
        IGeminiAIRequestPtr SetJSONResponseSchema(IGeminiSchemaPtr) override { return nullptr; }
        void AddAnswerForNextRequest(const QString &) override {}
        void AddQuestionForNextRequest(const QString &) override {}
        IGeminiAIRequestPtr CloneWithoutCfgAndSettings(IGeminiAIRequestPtr) override { return nullptr; }
        TJSON AsJSON() const override { return TJSON::parse(R"({"contents":[]})"); }
    };
    try {
        clone->CloneWithoutCfgAndSettings(std::make_shared<TNoContents>());
        ADD_FAILURE() << "cloned without contents";
    } catch (const EGeminiAIRequest &e) {
        EXPECT_EQ(e.Message(), "The request to clone has no contents");
    }
}

TEST(GeminiAIRequest, MediaIsSentInStandardBase64)
{
    // The factor 37 is odd, so 256 steps in a row give each byte value once, and 1000 bytes
    // contain them all, zero bytes included. 1000 is 3 * 333 + 1, so the last group is incomplete
    // and the padding is tested too.
    QByteArray media;
    for (int i = 0; i < 1000; ++i)
        media.append(char((i * 37 + 11) % 256));
    const QString file = QDir(TestSupport::NewTempDir()).filePath("media.bin");
    {
        // The inner block closes the file, which writes out its buffer before Python opens it.
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(media);
    }
    // An encoder outside the program gives the expected text. b64encode uses the standard alphabet
    // with + and / and puts in no line breaks.
    const QString python = TestSupport::Run(
        "python3", {"-c", "import base64,sys; print(base64.b64encode(open(sys.argv[1],'rb').read()).decode())", file});
    // Stops here if Python gave no output; the comparison below would otherwise blame the
    // encoding.
    ASSERT_FALSE(python.isEmpty());
    // QBuffer works on the array it is given without copying it, so media has to stay alive and
    // unchanged as long as the stream is used.
    QBuffer stream(&media);
    stream.open(QIODevice::ReadOnly);
    stream.seek(500); // read from its start whatever its position
    auto request = TGeminiAIRequest::Create();
    request->PromptWithMediaData("Was zeigt das Bild?", "image/png", &stream);
    const TJSON parts = request->AsJSON()["contents"][0]["parts"];
    // The prompt and the media share one content as two parts, the text first. This also closes
    // the content for another prompt, with or without media.
    ASSERT_EQ(parts.size(), 2u);
    EXPECT_EQ(parts[0], (TJSON{{"text", "Was zeigt das Bild?"}}));
    EXPECT_EQ(parts[1]["inline_data"]["mime_type"], "image/png");
    EXPECT_EQ(QString::fromStdString(parts[1]["inline_data"]["data"].get<std::string>()), python);
    EXPECT_THROW(request->Prompt("x"), EGeminiAIRequest);
    EXPECT_THROW(request->PromptWithMediaData("x", "image/png", &stream), EGeminiAIRequest);
}

TEST(GeminiSchema, SchemasOfEveryKind)
{
    // The limits are left out by different rules: a minimum of 0 is written and -1 omits it, while
    // a maximum of 0 means no limit and is omitted.
    const TJSON array00 = TGeminiSchema::ArrayType(TGeminiSchema::StringType(), 0, 0)->AsJSON();
    EXPECT_EQ(array00.dump(), R"({"type":"ARRAY","items":{"type":"STRING"},"minItems":0})");
    const TJSON arrayMax = TGeminiSchema::ArrayType(TGeminiSchema::IntegerType(), -1, 5)->AsJSON();
    EXPECT_EQ(arrayMax.dump(), R"({"type":"ARRAY","items":{"type":"INTEGER"},"maxItems":5})");
    EXPECT_EQ(TGeminiSchema::ArrayType(TGeminiSchema::FloatType(), 1, 3)->AsJSON().dump(),
              R"({"type":"ARRAY","items":{"type":"NUMBER"},"minItems":1,"maxItems":3})");

    // The first list holds the required properties, the second the optional ones. Both end up in
    // "properties" in the order given, and "required" repeats the names of the first list. An
    // explicit nullable of false is written, whereas a schema without the call has no such member.
    const IGeminiSchemaPtr object = TGeminiSchema::ObjectType(
        {{"zeit", TGeminiSchema::StringType()->SetDescription("HH:MM")},
         {"art", TGeminiSchema::EnumType({"Arbeit", "Pause"})}},
        {{"bemerkung", TGeminiSchema::StringType()->SetNullable(true)},
         {"ok", TGeminiSchema::BooleanType()->SetNullable(false)}});
    EXPECT_EQ(object->AsJSON().dump(),
              R"({"type":"OBJECT","properties":{"zeit":{"type":"STRING","description":"HH:MM"},)"
              R"("art":{"type":"STRING","format":"enum","enum":["Arbeit","Pause"]},)"
              R"("bemerkung":{"type":"STRING","nullable":true},"ok":{"type":"BOOLEAN","nullable":false}},)"
              R"("required":["zeit","art"]})");
    // With optional properties alone the member is missing altogether instead of being an empty
    // array.
    EXPECT_FALSE(TGeminiSchema::ObjectType({}, {{"a", TGeminiSchema::StringType()}})->AsJSON().contains("required"));

    // A schema goes once to whatever takes it.
    const IGeminiSchemaPtr element = TGeminiSchema::StringType();
    // The new array is thrown away, yet it has taken over the content of element. From then on
    // element is used up: it can neither be built in again nor be given a description. Code that
    // needs the same schema twice has to create it twice.
    TGeminiSchema::ArrayType(element, 0, 0);
    EXPECT_THROW(TGeminiSchema::ArrayType(element, 0, 0), EGeminiAIRequest);
    EXPECT_THROW(element->SetDescription("x"), EGeminiAIRequest);
    EXPECT_THROW(TGeminiSchema::ArrayType(nullptr, 0, 0), EGeminiAIRequest);
    auto request = TGeminiAIRequest::Create();
    // Setting the schema also asks for JSON as the type of the answer, and it takes the content
    // out of object, whose own document is null afterwards. Reading it with AsJSON earlier did not
    // use it up.
    request->SetJSONResponseSchema(object);
    EXPECT_EQ(request->AsJSON()["generationConfig"]["response_mime_type"], "application/json");
    EXPECT_EQ(request->AsJSON()["generationConfig"]["response_schema"]["type"], "OBJECT");
    EXPECT_EQ(object->AsJSON(), TJSON(nullptr));
    EXPECT_THROW(request->SetJSONResponseSchema(object), EGeminiAIRequest);
}

TEST(GeminiResponse, ResultsAndTheirTexts)
{
    const IGeminiAIResponsePtr two = ResponseOf("{\"candidates\":[" + Candidate({"a1", "a2"}) + "," +
                                                Candidate({"b1", "b2"}, "MAX_TOKENS", 1) + "]," + Usage + "}");
    EXPECT_EQ(two->NumberOfResults(), 2);
    // With two candidates each gets a heading, numbered from 1 although EvalResult counts from 0,
    // and its parts become bullets. Lines end in CR LF.
    EXPECT_EQ(two->ResultAsMarkDown(),
              "# Result candiate 1\r\n- a1\r\n- a2\r\n# Result candiate 2\r\n- b1\r\n- b2\r\n");
    EXPECT_EQ(two->FinishReasons(), (TGeminiAIFinishReasons{gfrStop, gfrMaxToken}));
    // The same reason has two spellings: MaxToken in the list separated by commas, "Max token" in
    // the single result.
    EXPECT_EQ(two->FinishReasonsCommaSepStr(), "Stop,MaxToken");
    EXPECT_EQ(two->EvalResult(1).Index, 1);
    EXPECT_EQ(two->EvalResult(1).FinishReasonAsStr(), "Max token");
    // A bad index raises EFirebaseResponse, while asking for JSON from a number of results other
    // than one raises EGeminiAIRequest; a caller that catches one type misses the other.
    try {
        two->EvalResult(2);
        ADD_FAILURE() << "index 2 taken";
    } catch (const EFirebaseResponse &e) {
        EXPECT_EQ(e.Message(), "Result index 2 out of range 0..1");
    }
    try {
        two->ResultAsJSON();
        ADD_FAILURE() << "two results read as one";
    } catch (const EGeminiAIRequest &e) {
        EXPECT_EQ(e.Message(), "Not a single result received");
    }
    const IGeminiAIResponsePtr blocked = ResponseOf(R"({"promptFeedback":{"blockReason":"SAFETY"},)" + Usage + "}");
    // No result is refused like two: ResultAsJSON needs exactly one.
    EXPECT_THROW(blocked->ResultAsJSON(), EGeminiAIRequest);
    EXPECT_EQ(blocked->FailureDetail(), "Blocked by safety");
    EXPECT_EQ(blocked->NumberOfResults(), 0);

    // The raw literal keeps its backslashes, so the quotes are escaped inside the part. After the
    // answer is parsed the part's text reads {"a":[1,2]}, which is then parsed a second time.
    const IGeminiAIResponsePtr json = ResponseOf("{\"candidates\":[" + Candidate({R"({\"a\":[1,2]})"}) + "]," + Usage + "}");
    ASSERT_TRUE(json->ResultAsJSON().has_value());
    EXPECT_EQ(*json->ResultAsJSON(), TJSON::parse(R"({"a":[1,2]})"));
    // One result whose text is no JSON gives an empty optional and no exception, so callers have
    // to check the result before they use it.
    EXPECT_FALSE(ResponseOf("{\"candidates\":[" + Candidate({"kein JSON"}) + "]," + Usage + "}")->ResultAsJSON());

    // A candidate held back for safety has no content: a result without parts, not a parse error.
    const IGeminiAIResponsePtr held = ResponseOf(
        R"({"candidates":[{"finishReason":"SAFETY","index":0,"safetyRatings":[{"category":"HARM_CATEGORY_SEXUALLY_EXPLICIT",)"
        R"("probability":"HIGH"},{"category":"HARM_CATEGORY_UNKNOWN_NEW","probability":"LOW"}]}],)" +
        Usage + "}");
    // The state describes the answer as a whole and is valid here, although the candidate was held
    // back. Whether there is text has to be read from the finish reason or from the parts of the
    // result.
    EXPECT_EQ(held->ResultState(), grsValid);
    ASSERT_EQ(held->NumberOfResults(), 1);
    EXPECT_TRUE(held->EvalResult(0).PartText.isEmpty());
    EXPECT_EQ(held->EvalResult(0).FinishReason, gfrSafety);
    EXPECT_EQ(held->EvalResult(0).FinishReasonAsStr(), "Safty");
    EXPECT_EQ(held->EvalResult(0).SafetyRatings[hcSexuallyExplicit].Probability, 4);
    // A category that the client does not know is filed under hcUnspecific, here with LOW as 2, so
    // new categories of the service do not break the parsing. Above, HIGH has the rank 4.
    EXPECT_EQ(held->EvalResult(0).SafetyRatings[hcUnspecific].Probability, 2);
    EXPECT_EQ(held->ResultAsMarkDown(), "");

    EXPECT_EQ(TGeminiResponse::HarmCategoryToStr(hcMedicalAdvice), "HARM_CATEGORY_MEDICAL");
    // The unspecific category has no name to send and gives a question mark. In the other
    // direction its service name is understood, and names are compared ignoring case.
    EXPECT_EQ(TGeminiResponse::HarmCategoryToStr(hcUnspecific), "?");
    EXPECT_EQ(TGeminiResponse::HarmCategoryFromStr("harm_category_toxicity"), hcToxicity);
    EXPECT_EQ(TGeminiResponse::HarmCategoryFromStr("HARM_CATEGORY_UNSPECIFIED"), hcUnspecific);
}

TEST(GeminiResponse, HtmlPageEscapesTheText)
{
    // PartJson is a complete JSON string with its quotes. The candidate has neither finish reason
    // nor index nor ratings, so this also shows that the parser does without them; the usage
    // members are still needed for a valid answer.
    const auto page = [](const QByteArray &PartJson) {
        NetTransfer::TResult r;
        r.HasResponse = true;
        r.Status = 200;
        r.Body = "{\"candidates\":[{\"content\":{\"parts\":[{\"text\":" + PartJson + "}]}}]," + Usage + "}";
        return TGeminiResponse(TFirebaseResponse(r)).ResultAsHTML();
    };
    const QString plain = page(R"("a < b & c > d")");
    EXPECT_TRUE(plain.contains("<h1>MarkDown to HTML converter is disabled in your project!</h1>"));
    EXPECT_TRUE(plain.contains("MARKDOWN2HTML"));
    EXPECT_TRUE(plain.contains("<h2>Unformated result</h2>"));
    // The ampersand has to be replaced before the angle brackets. The other way round, the & of a
    // fresh &lt; would be escaped again and the page would show &amp;lt;.
    EXPECT_TRUE(plain.contains("<p>\na &lt; b &amp; c &gt; d\n</p>")) << plain.toStdString();
    EXPECT_FALSE(plain.contains("a < b"));
    const QString block = page(R"("```html\n<b>fett</b>\n```\nRest")");
    EXPECT_TRUE(block.startsWith("<b>fett</b>\n<!DOCTYPE html>")) << block.toStdString();
    EXPECT_TRUE(block.contains("&lt;b&gt;fett&lt;/b&gt;"));
}

TEST(GeminiConfiguration, LaterCallsGetTheFirstClient)
{
    // The configuration creates its client on the first call and keeps it. Key and model of later
    // calls have no effect, so the second call returns the same object, still set to model-1.
    auto config = TFirebaseConfiguration::Create("", "");
    const IGeminiAIPtr first = config->GeminiAI("k1", "model-1");
    EXPECT_EQ(config->GeminiAI("k2", "model-2"), first);
    // The cast to the concrete class gives access to Model, which is asked there to prove that the
    // second call did not change the client.
    EXPECT_EQ(std::dynamic_pointer_cast<TGeminiAI>(first)->Model(), "model-1");
}
