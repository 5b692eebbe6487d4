/*
 * Client side of the Gemini API: builds the JSON documents it takes, sends them through
 * TFirebaseRequest and turns the answers into typed results. A request document grows through
 * chained calls on TGeminiAIRequest, optionally with a response schema built by TGeminiSchema,
 * whose JSON moves out when it is used. TGeminiAI posts such a document, or a plain prompt, to the
 * current model, so a model name must be set before generating or counting tokens. Synchronous
 * calls return a value, while asynchronous ones report through callbacks. TGeminiResponse reads
 * the answer once, on construction, into a state, results and usage counts. Model details are kept
 * in a cache shared with running requests.
 */
#include "cloud/client/GeminiAI.h"

#include "cloud/client/FirebaseRequest.h"
#include "cloud/client/Services.h"

#include <QIODevice>

#include <cmath>

namespace {

// Indexed by the numeric value of THarmCategory, so the order here must follow that enumeration.
// Entry 0 has no service name and is null; both lookups therefore start above it.
const char *const HarmNames[HarmCategoryCount] = {
    nullptr,
    "HARM_CATEGORY_HATE_SPEECH",
    "HARM_CATEGORY_HARASSMENT",
    "HARM_CATEGORY_SEXUALLY_EXPLICIT",
    "HARM_CATEGORY_DANGEROUS_CONTENT",
    "HARM_CATEGORY_CIVIC_INTEGRITY",
    "HARM_CATEGORY_DANGEROUS",
    "HARM_CATEGORY_MEDICAL",
    "HARM_CATEGORY_SEXUAL",
    "HARM_CATEGORY_VIOLENCE",
    "HARM_CATEGORY_TOXICITY",
    "HARM_CATEGORY_DEROGATORY",
};

// Indexed directly by the result state in ResultStateStr, without a range check. A new state needs
// its name at the same position here.
const char *const ResultStateNames[] = {"Unknown",         "TransmitError",         "ParseError", "Valid",
                                        "BlockedBySafety", "BlockedbyOtherReason"};
// Indexed directly by the finish reason in FinishReasonsCommaSepStr, so the order must follow the
// enumeration.
const char *const FinishReasonNames[] = {"Unknown", "Stop", "MaxToken", "Safety", "Recitation", "Other"};

const QString CRLF = QStringLiteral("\r\n");

// Raises the JSON reader's error if the value is not a string; callers rely on that to notice a
// malformed answer.
QString Text(const TJSON &Value) { return FromStd(Value.get<std::string>()); }

// An optional member: absent gives the default; present of another type raises the JSON
// reader's error.
template <class T>
T Optional(const TJSON &Obj, const char *Key, T Default)
{
    const auto it = Obj.find(Key);
    // A member that holds null counts as present, so reading it as a number raises the error too
    // instead of giving the default.
    return it == Obj.end() ? Default : it->get<T>();
}

// Same contract as Optional, but for strings: absent gives a null QString, another type raises.
QString OptionalText(const TJSON &Obj, const char *Key)
{
    const auto it = Obj.find(Key);
    return it == Obj.end() ? QString() : Text(*it);
}

// The service reports names such as "models/abc", while the list and the cache use "abc". The 7 is
// the length of "models/"; a name without the prefix comes back unchanged.
QString WithoutModelsPrefix(const QString &Name)
{
    return Name.startsWith(QLatin1String("models/")) ? Name.mid(7) : Name;
}

// Maps a level word to its rank from 1 to 4, ignoring case: "MEDIUM" stands at index 2 and gives
// 3. An absent or unfamiliar word gives 0, which keeps "no rating" apart from "NEGLIGIBLE", which
// is 1.
int Rating(const TJSON &Rating, const char *Key)
{
    const QString level = OptionalText(Rating, Key);
    const char *const levels[] = {"NEGLIGIBLE", "LOW", "MEDIUM", "HIGH"};
    for (int i = 0; i < 4; ++i)
        if (level.compare(QLatin1String(levels[i]), Qt::CaseInsensitive) == 0)
            return i + 1;
    return 0;
}

// Compares without regard to case. A reason that is not in the table becomes gfrUnknown rather
// than an error, so a new reason from the service does not make the whole answer unreadable.
TGeminiAIFinishReason FinishReasonFromStr(const QString &Text)
{
    const struct {
        const char *Name;
        TGeminiAIFinishReason Reason;
    } reasons[] = {{"STOP", gfrStop},
                   {"MAX_TOKENS", gfrMaxToken},
                   {"SAFETY", gfrSafety},
                   {"RECITATION", gfrRecitation},
                   {"OTHER", gfrOther}};
    for (const auto &r : reasons)
        if (Text.compare(QLatin1String(r.Name), Qt::CaseInsensitive) == 0)
            return r.Reason;
    return gfrUnknown;
}

QString HtmlEscaped(const QString &Text) { return Text.toHtmlEscaped(); }

// Puts the text into a minimal HTML page. The text is escaped first, so markup characters in a
// model's answer show up as characters and cannot break the page's structure.
QString FallbackPage(const QString &Text)
{
    return QStringLiteral("<!DOCTYPE html>\n<html>\n<head><meta charset=\"utf-8\"></head>\n<body>\n"
                          "<h1>MarkDown to HTML converter is disabled in your project!</h1>\n"
                          "<p>Build the project with the option MARKDOWN2HTML to show the result formatted.</p>\n"
                          "<h2>Unformated result</h2>\n<p>\n") +
           HtmlEscaped(Text) + QStringLiteral("\n</p>\n</body>\n</html>\n");
}

} // namespace

// ================================================================ success cases

TOnSuccess TOnSuccess::CreateGeminiFetchModelNames(TOnGeminiFetchModels OnFetchModels)
{
    // Each factory sets the case tag together with the one callback belonging to it. The response
    // handlers fetch that callback again through GetOnSuccess, so tag and callback must be set as
    // a pair.
    TOnSuccess s;
    s.OnSuccessCase = oscGeminiFetchModelNames;
    s.OnFetchModels = std::move(OnFetchModels);
    return s;
}

TOnSuccess TOnSuccess::CreateGeminiFetchModelDetail(TOnGeminiFetchModel OnFetchModelDetail)
{
    TOnSuccess s;
    s.OnSuccessCase = oscGeminiFetchModelDetail;
    s.OnFetchModelDetail = std::move(OnFetchModelDetail);
    return s;
}

TOnSuccess TOnSuccess::CreateGeminiGenerateContent(TOnGeminiGenContent OnGenerateContent)
{
    TOnSuccess s;
    s.OnSuccessCase = oscGeminiGenContent;
    s.OnGenerateContent = std::move(OnGenerateContent);
    return s;
}

TOnSuccess TOnSuccess::CreateGeminiCountToken(TOnGeminiCountToken OnCountToken)
{
    TOnSuccess s;
    s.OnSuccessCase = oscGeminiCountToken;
    s.OnCountToken = std::move(OnCountToken);
    return s;
}

// ================================================================ records

void TGeminiModelDetails::SetFromJSON(const TJSON &Model)
{
    // Clears the record first, so that values and generation methods from an earlier use do not
    // mix with the new ones.
    Init();
    // The name is the one mandatory member: without it this raises, and the caller must not cache
    // the record. The members below fall back to empty text or zero.
    ModelFullName = Text(Model.at("name"));
    BaseModelId = OptionalText(Model, "baseModelId");
    Version = OptionalText(Model, "version");
    DisplayName = OptionalText(Model, "displayName");
    Description = OptionalText(Model, "description");
    InputTokenLimit = Optional<int>(Model, "inputTokenLimit", 0);
    OutputTokenLimit = Optional<int>(Model, "outputTokenLimit", 0);
    const auto methods = Model.find("supportedGenerationMethods");
    // A member that is present but not an array raises through get_ref, which leaves the record
    // partly filled.
    if (methods != Model.end())
        for (const TJSON &m : methods->get_ref<const TJSON::array_t &>())
            SupportedGenerationMethods << Text(m);
    Temperature = Optional<double>(Model, "temperature", 0);
    MaxTemperature = Optional<double>(Model, "maxTemperature", 0);
    TopP = Optional<double>(Model, "topP", 0);
    TopK = Optional<int>(Model, "topK", 0);
}

// Joins the text parts of one candidate. A single part is returned untouched, which matters when
// it is JSON or HTML to be processed further. Several parts become a bullet list: "a" and "b" give
// "- a" and "- b", each ended by CRLF.
QString TGeminiAIResult::ResultAsMarkDown() const
{
    if (PartText.isEmpty())
        return QString();
    if (PartText.size() == 1)
        return PartText.first();
    QString md;
    for (const QString &part : PartText)
        md += QStringLiteral("- ") + part + CRLF;
    return md;
}

// Gives a text for display; these words differ from the names the service uses and cannot be fed
// back to FinishReasonFromStr reliably.
QString TGeminiAIResult::FinishReasonAsStr() const
{
    switch (FinishReason) {
    case gfrStop:
        return QStringLiteral("Stop");
    case gfrMaxToken:
        return QStringLiteral("Max token");
    case gfrSafety:
        return QStringLiteral("Safty");
    case gfrRecitation:
        return QStringLiteral("Recitation");
    case gfrOther:
        return QStringLiteral("Other");
    case gfrUnknown:
        break;
    }
    return QStringLiteral("?");
}

// ================================================================ TGeminiSchema

std::shared_ptr<TGeminiSchema> TGeminiSchema::Create() { return std::shared_ptr<TGeminiSchema>(new TGeminiSchema()); }

// Gate for every change to the schema. Once TakeJSON has run there is no document left, and any
// further setter, or a second TakeJSON, raises here instead of silently building on nothing.
TJSON &TGeminiSchema::Schema()
{
    if (!fSchema)
        throw EGeminiAIRequest("The schema was handed on already");
    return *fSchema;
}

// Returns a copy and leaves the schema usable. After the schema was handed on the result is JSON
// null, not an exception.
TJSON TGeminiSchema::AsJSON() const { return fSchema ? *fSchema : TJSON(); }

// Moves the document out to the parent schema or the request, so a schema object can be used in
// one place only. To use the same shape twice, build it twice.
TJSON TGeminiSchema::TakeJSON()
{
    TJSON json = std::move(Schema());
    // A moved-from document would still look present; the reset is what makes Schema() refuse
    // later calls.
    fSchema.reset();
    return json;
}

IGeminiSchemaPtr TGeminiSchema::SetStringType()
{
    Schema()["type"] = "STRING";
    return shared_from_this();
}

IGeminiSchemaPtr TGeminiSchema::SetFloatType()
{
    Schema()["type"] = "NUMBER";
    return shared_from_this();
}

IGeminiSchemaPtr TGeminiSchema::SetIntegerType()
{
    Schema()["type"] = "INTEGER";
    return shared_from_this();
}

IGeminiSchemaPtr TGeminiSchema::SetBooleanType()
{
    Schema()["type"] = "BOOLEAN";
    return shared_from_this();
}

// An enumeration is a string type with a format and a list of permitted values. Calling
// SetStringType afterwards would leave format and enum in place, since the setters overwrite just
// their own members.
IGeminiSchemaPtr TGeminiSchema::SetEnumType(const QStringList &EnumValues)
{
    TJSON &schema = Schema();
    TJSON values = TJSON::array();
    for (const QString &v : EnumValues)
        values.push_back(ToStd(v));
    schema["type"] = "STRING";
    schema["format"] = "enum";
    schema["enum"] = std::move(values);
    return shared_from_this();
}

IGeminiSchemaPtr TGeminiSchema::SetArrayType(IGeminiSchemaPtr ArrayElement, int MinItems, int MaxItems)
{
    if (!ArrayElement)
        throw EGeminiAIRequest("Missing ArrayElement");
    // Fetched before the element is taken: if this schema was handed on already, the call raises
    // while ArrayElement still has its document.
    TJSON &schema = Schema();
    schema["type"] = "ARRAY";
    // The element schema is consumed here and cannot be changed or used again.
    schema["items"] = ArrayElement->TakeJSON();
    // A negative MinItems leaves out the lower limit, and maxItems is written only when it is
    // greater than MinItems. So 2 and 5 give both limits, -1 and 5 give just the upper one, and -1
    // and -1 give neither.
    if (MinItems >= 0)
        schema["minItems"] = MinItems;
    if (MinItems < MaxItems)
        schema["maxItems"] = MaxItems;
    return shared_from_this();
}

IGeminiSchemaPtr TGeminiSchema::SetObjectType(const TGeminiSchemaItems &RequiredItems,
                                              const TGeminiSchemaItems &OptionalItems)
{
    // Checked before any property schema is taken, so calling this on a schema already handed on
    // does not use up the children.
    TJSON &schema = Schema();
    TJSON properties = TJSON::object();
    TJSON required = TJSON::array();
    // Both lists go through the same loop, required items first; the address comparison below
    // tells which list is being read. A name given twice keeps the later schema. The same schema
    // object given twice raises on its second TakeJSON.
    for (const TGeminiSchemaItems *items : {&RequiredItems, &OptionalItems})
        for (const auto &item : *items) {
            // The parent is changed only after the loop, so an error here leaves it as it was.
            // Children handled earlier in the loop have already been emptied, though, and must be
            // built anew.
            if (!item.second)
                throw EGeminiAIRequest(QStringLiteral("Missing schema of property %1").arg(item.first));
            properties[ToStd(item.first)] = item.second->TakeJSON();
            if (items == &RequiredItems)
                required.push_back(ToStd(item.first));
        }
    schema["type"] = "OBJECT";
    schema["properties"] = std::move(properties);
    // With optional items alone the member is left out instead of being sent as an empty list.
    if (!required.empty())
        schema["required"] = std::move(required);
    return shared_from_this();
}

IGeminiSchemaPtr TGeminiSchema::SetDescription(const QString &Description)
{
    Schema()["description"] = ToStd(Description);
    return shared_from_this();
}

IGeminiSchemaPtr TGeminiSchema::SetNullable(bool IsNullable)
{
    // The service's schema gives "nullable" as a Boolean.
    Schema()["nullable"] = IsNullable;
    return shared_from_this();
}

// Shortcuts that create a schema and set its type in one go, so that they can be nested.
// ObjectType({{"name", StringType()}}, {{"age", IntegerType()}}) gives an object with two
// properties, of which just "name" is listed as required.
IGeminiSchemaPtr TGeminiSchema::StringType() { return Create()->SetStringType(); }
IGeminiSchemaPtr TGeminiSchema::FloatType() { return Create()->SetFloatType(); }
IGeminiSchemaPtr TGeminiSchema::IntegerType() { return Create()->SetIntegerType(); }
IGeminiSchemaPtr TGeminiSchema::BooleanType() { return Create()->SetBooleanType(); }
IGeminiSchemaPtr TGeminiSchema::EnumType(const QStringList &EnumValues) { return Create()->SetEnumType(EnumValues); }
IGeminiSchemaPtr TGeminiSchema::ArrayType(IGeminiSchemaPtr ArrayElement, int MinItems, int MaxItems)
{
    return Create()->SetArrayType(std::move(ArrayElement), MinItems, MaxItems);
}
IGeminiSchemaPtr TGeminiSchema::ObjectType(const TGeminiSchemaItems &RequiredItems,
                                           const TGeminiSchemaItems &OptionalItems)
{
    return Create()->SetObjectType(RequiredItems, OptionalItems);
}

// ================================================================ TGeminiAIRequest

TGeminiAIRequest::TGeminiAIRequest()
{
    // A new request starts with one user content without parts. The first Prompt fills it, so a
    // request sent before any prompt carries an empty parts list.
    TJSON content = TJSON::object();
    content["parts"] = TJSON::array();
    content["role"] = "user";
    fRequest = TJSON::object();
    // The explicit array call matters: the service expects a list of contents, and a bare brace
    // list around a single JSON value is easily taken for that value itself.
    fRequest["contents"] = TJSON::array({std::move(content)});
}

// Requests must be owned by a shared_ptr, because the chained methods return shared_from_this.
std::shared_ptr<TGeminiAIRequest> TGeminiAIRequest::Create()
{
    return std::shared_ptr<TGeminiAIRequest>(new TGeminiAIRequest());
}

// sblUseDefault, and any value outside the enumeration, gives the unspecified threshold. SetSafety
// still sends an entry for the category in that case.
QString TGeminiAIRequest::SafetyBlockLevelToStr(TSafetyBlockLevel sbl)
{
    switch (sbl) {
    case sblNone:
        return QStringLiteral("BLOCK_NONE");
    case sblOnlyHigh:
        return QStringLiteral("BLOCK_ONLY_HIGH");
    case sblMediumAndAbove:
        return QStringLiteral("BLOCK_MEDIUM_AND_ABOVE");
    case sblLowAndAbove:
        return QStringLiteral("BLOCK_LOW_AND_ABOVE");
    case sblUseDefault:
        break;
    }
    return QStringLiteral("HARM_BLOCK_THRESHOLD_UNSPECIFIED");
}

// Returns a copy, so a document already passed to a send call does not change when the request is
// extended for the next turn.
TJSON TGeminiAIRequest::AsJSON() const { return fRequest; }

TJSON &TGeminiAIRequest::Contents() { return fRequest["contents"]; }

// Returns the parts list that the next prompt goes into. fParts is the index of the open content,
// and -1 means that none is open. After a prompt and an added answer, contents has two entries and
// fParts is -1; the next prompt then appends a user content at index 2. The reference becomes
// invalid once contents grows again, so use it at once.
TJSON &TGeminiAIRequest::OpenParts()
{
    TJSON &contents = Contents();
    if (fParts < 0 || fParts >= int(contents.size())) {
        // Meant for the first content; after a dialogue step the next prompt is the user's turn.
        TJSON content = TJSON::object();
        content["parts"] = TJSON::array();
        content["role"] = "user";
        contents.push_back(std::move(content));
        fParts = int(contents.size()) - 1;
    }
    return contents[size_t(fParts)]["parts"];
}

// Creates the section on first use. Parameters, stop sequences and the response schema share it,
// so their calls can come in any order without erasing each other.
TJSON &TGeminiAIRequest::GenerationConfig()
{
    if (!fRequest.contains("generationConfig"))
        fRequest["generationConfig"] = TJSON::object();
    return fRequest["generationConfig"];
}

IGeminiAIRequestPtr TGeminiAIRequest::Prompt(const QString &PromptText)
{
    TJSON &parts = OpenParts();
    // Looking at the first part is enough, because both prompt methods put the text first. A
    // second prompt for the same turn raises; a new turn is begun through AddAnswerForNextRequest
    // or AddQuestionForNextRequest.
    if (!parts.empty() && parts.front().is_object() && parts.front().contains("text"))
        throw EGeminiAIRequest("Gemini AI support only one prompt per part");
    // The doubled braces build an object with one member, "text", not an array of two strings.
    parts.push_back(TJSON{{"text", ToStd(PromptText)}});
    return shared_from_this();
}

// Adds two parts to the open content: the prompt text, then the media as Base64. The stream stays
// the caller's; it is read here completely and not kept. All of it is held in memory, and Base64
// adds a third: 3000 bytes become 4000 characters.
IGeminiAIRequestPtr TGeminiAIRequest::PromptWithMediaData(const QString &PromptText, const QString &MimeType,
                                                          QIODevice *MediaStream)
{
    TJSON &parts = OpenParts();
    if (!parts.empty() && parts.front().is_object() &&
        (parts.front().contains("text") || parts.front().contains("inline_data")))
        throw EGeminiAIRequest("Gemini AI support only one prompt per part");
    if (!MediaStream || !MediaStream->isOpen() || !MediaStream->isReadable())
        throw EGeminiAIRequest("The media stream is not open for reading");
    // Reading begins at the start wherever the caller left the position. Sequential devices such
    // as sockets cannot seek and are refused here.
    if (!MediaStream->seek(0))
        throw EGeminiAIRequest("The media stream cannot be read from its start");
    const QByteArray media = MediaStream->readAll();
    TJSON inlineData = TJSON::object();
    inlineData["mime_type"] = ToStd(MimeType);
    inlineData["data"] = media.toBase64().toStdString();
    // The parts are added after the stream was read, so a stream error leaves no prompt text
    // without its media.
    parts.push_back(TJSON{{"text", ToStd(PromptText)}});
    parts.push_back(TJSON{{"inline_data", std::move(inlineData)}});
    return shared_from_this();
}

IGeminiAIRequestPtr TGeminiAIRequest::ModelParameter(double Temperature, double TopP, quint32 MaxOutputTokens,
                                                     quint32 TopK)
{
    // Written as a negated range test so that NaN is refused as well: every comparison with NaN is
    // false, and "Temperature < 0 || Temperature > 1" would let it through.
    if (!(Temperature >= 0 && Temperature <= 1))
        throw EGeminiAIRequest(QString::asprintf("Temperatur out of range 0..1: %.2f", Temperature));
    if (!(TopP >= 0 && TopP <= 1))
        throw EGeminiAIRequest(QString::asprintf("TopP out of range 0..1: %.2f", TopP));
    // Both checks come first, so a refused call leaves the configuration untouched.
    TJSON &config = GenerationConfig();
    config["temperature"] = Temperature;
    config["topP"] = TopP;
    config["maxOutputTokens"] = MaxOutputTokens;
    config["topK"] = TopK;
    return shared_from_this();
}

IGeminiAIRequestPtr TGeminiAIRequest::SetStopSequences(const QStringList &StopSequences)
{
    TJSON sequences = TJSON::array();
    for (const QString &s : StopSequences)
        sequences.push_back(ToStd(s));
    // Replaces the earlier list; the sequences of two calls are not joined.
    GenerationConfig()["stopSequences"] = std::move(sequences);
    return shared_from_this();
}

IGeminiAIRequestPtr TGeminiAIRequest::SetSafety(THarmCategory HarmCat, TSafetyBlockLevel LevelToBlock)
{
    // The unspecific category has no name in the service's terms, so the call is ignored and the
    // chain goes on.
    if (HarmCat == hcUnspecific)
        return shared_from_this();
    if (!fRequest.contains("safetySettings"))
        fRequest["safetySettings"] = TJSON::array();
    TJSON setting = TJSON::object();
    setting["category"] = ToStd(TGeminiResponse::HarmCategoryToStr(HarmCat));
    setting["threshold"] = ToStd(SafetyBlockLevelToStr(LevelToBlock));
    // Each call appends an entry. Setting the same category twice sends both entries instead of
    // replacing the first.
    fRequest["safetySettings"].push_back(std::move(setting));
    return shared_from_this();
}

IGeminiAIRequestPtr TGeminiAIRequest::SetJSONResponseSchema(IGeminiSchemaPtr Schema)
{
    if (!Schema)
        throw EGeminiAIRequest("Missing schema");
    // Taken before the configuration is touched: a schema already handed on raises here, and the
    // request does not end up with the JSON type but no schema. Afterwards the schema object is
    // empty.
    TJSON schema = Schema->TakeJSON();
    TJSON &config = GenerationConfig();
    config["response_mime_type"] = "application/json";
    config["response_schema"] = std::move(schema);
    return shared_from_this();
}

// Appends a finished turn to the dialogue. The service gets the whole history with each request,
// so the order of calls is the order of the conversation: a prompt, an answer and a question give
// the roles user, model, user.
void TGeminiAIRequest::AddContent(const char *Role, const QString &Text)
{
    TJSON content = TJSON::object();
    content["role"] = Role;
    content["parts"] = TJSON::array({TJSON{{"text", ToStd(Text)}}});
    Contents().push_back(std::move(content));
    // Closes the open content. Without this, a later Prompt would go to the old turn and be
    // refused because that already has a text.
    fParts = -1;
}

void TGeminiAIRequest::AddAnswerForNextRequest(const QString &ResultAsMarkDown)
{
    AddContent("model", ResultAsMarkDown);
}

void TGeminiAIRequest::AddQuestionForNextRequest(const QString &PromptText) { AddContent("user", PromptText); }

// Replaces this request's whole document with a copy of the other's dialogue, dropping generation
// settings and safety settings. Request itself is not changed. Anything set on this object before
// the call is lost, so set parameters afterwards.
IGeminiAIRequestPtr TGeminiAIRequest::CloneWithoutCfgAndSettings(IGeminiAIRequestPtr Request)
{
    if (!Request)
        throw EGeminiAIRequest("Missing request to clone");
    // Everything is checked on the copy, so if an exception is raised this request keeps its
    // former document.
    TJSON copy = Request->AsJSON();
    const auto contents = copy.find("contents");
    if (contents == copy.end() || !contents->is_array() || contents->empty())
        throw EGeminiAIRequest("The request to clone has no contents");
    copy.erase("generationConfig");
    copy.erase("safetySettings");
    const int last = int(contents->size()) - 1;
    fRequest = std::move(copy);
    // The last content becomes the open one if it has parts; with three contents fParts is 2. If
    // that content already has a text as its first part, Prompt raises, and the dialogue goes on
    // through the methods that add an answer or a question.
    fParts = fRequest["contents"][size_t(last)].contains("parts") ? last : -1;
    return shared_from_this();
}

// ================================================================ TGeminiResponse

QString TGeminiResponse::HarmCategoryToStr(THarmCategory hc)
{
    const int i = int(hc);
    // The lower bound keeps the null entry at index 0 out of the string conversion; the upper one
    // guards against a value cast from elsewhere.
    return i > 0 && i < HarmCategoryCount ? QLatin1String(HarmNames[i]) : QStringLiteral("?");
}

THarmCategory TGeminiResponse::HarmCategoryFromStr(const QString &txt)
{
    // Starts at the first named category, skipping the null entry. Text that matches no name gives
    // hcUnspecific.
    for (int i = hcHateSpeech; i < HarmCategoryCount; ++i)
        if (txt.compare(QLatin1String(HarmNames[i]), Qt::CaseInsensitive) == 0)
            return THarmCategory(i);
    return hcUnspecific;
}

// Errors raised before ReadAnswer leave the constructor, and the callers turn them into a failed
// request. Errors in the structure of the JSON are caught within ReadAnswer and end in
// grsParseError, so the object exists and its raw answer can still be looked at.
TGeminiResponse::TGeminiResponse(const IFirebaseResponse &Response)
{
    Response.CheckForJSONObj();
    fContentResponse = Response.GetContentAsJSONObj();
    ReadAnswer();
}

// Stands for a request that gave no readable answer. There is no JSON content, so the raw output
// falls back on the error text.
TGeminiResponse::TGeminiResponse(const QString &ErrorText)
    : fResultState(grsTransmitError), fFailureDetail(ErrorText)
{
}

// Reads the answer in a fixed order: candidates, then prompt feedback, then usage and model
// version. Later steps may override the state set by earlier ones, so the order decides which
// outcome wins.
void TGeminiResponse::ReadAnswer()
{
    const TJSON &answer = *fContentResponse;
    fFinishReasons.clear();
    fUsageMetaData.Init();
    // Pessimistic start: the state becomes valid only when a candidate is met. An empty or absent
    // candidate list thus stays a parse error unless the feedback below explains it.
    fResultState = grsParseError;
    try {
        const auto candidates = answer.find("candidates");
        if (candidates != answer.end()) {
            for (const TJSON &candidate : candidates->get_ref<const TJSON::array_t &>()) {
                TGeminiAIResult result;
                fResultState = grsValid;
                // A candidate blocked for safety comes without content: no parts, its reason and
                // ratings still count.
                const auto content = candidate.find("content");
                if (content != candidate.end()) {
                    const auto parts = content->find("parts");
                    if (parts != content->end())
                        for (const TJSON &part : parts->get_ref<const TJSON::array_t &>()) {
                            // Parts without a text member are skipped, so PartText can hold fewer
                            // entries than the answer has parts.
                            const auto text = part.find("text");
                            if (text != part.end())
                                result.PartText << Text(*text);
                        }
                }
                const auto reason = candidate.find("finishReason");
                if (reason != candidate.end()) {
                    result.FinishReason = FinishReasonFromStr(Text(*reason));
                    fFinishReasons.insert(result.FinishReason);
                }
                result.Index = Optional<int>(candidate, "index", 0);
                const auto ratings = candidate.find("safetyRatings");
                if (ratings != candidate.end())
                    for (const TJSON &r : ratings->get_ref<const TJSON::array_t &>()) {
                        // The slot is chosen by category, so a repeated category keeps its last
                        // rating. Categories that are not recognised share the hcUnspecific slot.
                        TGeminiSafetyRating &rating =
                            result.SafetyRatings[size_t(HarmCategoryFromStr(OptionalText(r, "category")))];
                        rating = TGeminiSafetyRating();
                        rating.Probability = Rating(r, "probability");
                        rating.Severity = Rating(r, "severity");
                        rating.ProbabilityScore = Optional<double>(r, "probabilityScore", 0);
                        rating.SeverityScore = Optional<double>(r, "severityScore", 0);
                    }
                // Added only after the candidate was read in full; an error halfway through drops
                // this candidate but keeps those before it.
                fResults.push_back(std::move(result));
            }
            if (fResults.empty())
                fFailureDetail = QStringLiteral("No result candidates found");
        } else {
            fFailureDetail = QStringLiteral("No result candidates found");
        }
        const auto feedback = answer.find("promptFeedback");
        // A block reason outranks the state set by the candidates. A reason other than SAFETY or
        // OTHER gives grsUnknown and is kept with a question mark as the detail: "XYZ" becomes
        // "XYZ?".
        if (feedback != answer.end() && feedback->is_object() && feedback->contains("blockReason")) {
            const QString reason = Text(feedback->at("blockReason"));
            if (reason == QLatin1String("SAFETY")) {
                fResultState = grsBlockedBySafety;
            } else if (reason == QLatin1String("OTHER")) {
                fResultState = grsBlockedbyOtherReason;
            } else {
                fResultState = grsUnknown;
                fFailureDetail = reason + QLatin1Char('?');
            }
        }
        // Usage data and model version are mandatory. If either is absent, at() raises and the
        // handler below sets grsParseError, whatever state was reached before.
        const TJSON &usage = answer.at("usageMetadata");
        fUsageMetaData.PromptTokenCount = Optional<int>(usage, "promptTokenCount", 0);
        fUsageMetaData.GeneratedTokenCount = Optional<int>(usage, "candidatesTokenCount", 0);
        fUsageMetaData.TotalTokenCount = Optional<int>(usage, "totalTokenCount", 0);
        fModelVersion = Text(answer.at("modelVersion"));
    } catch (const std::exception &e) {
        // Results read before the error stay in the list. NumberOfResults still counts them, while
        // IsValid is false and ResultAsMarkDown is empty.
        fResultState = grsParseError;
        fFailureDetail = ExceptionMessage(e);
    }
}

int TGeminiResponse::NumberOfResults() const { return int(fResults.size()); }
// The state alone is not a count of results, so code that needs text should ask this before using
// the first result.
bool TGeminiResponse::IsValid() const { return fResultState == grsValid && !fResults.empty(); }

QString TGeminiResponse::ResultAsMarkDown() const
{
    if (!IsValid())
        return QString();
    QString md;
    for (size_t i = 0; i < fResults.size(); ++i) {
        // Headings appear only with several candidates, numbered from 1, whereas EvalResult counts
        // from 0. A single result stays free of additions and can be parsed by ResultAsJSON.
        if (fResults.size() > 1)
            md += QStringLiteral("# Result candiate %1").arg(i + 1) + CRLF;
        md += fResults[i].ResultAsMarkDown();
    }
    return md;
}

// Suits answers requested with SetJSONResponseSchema. It raises unless there is exactly one
// result, and gives nullopt when that result's text is not valid JSON, so callers have two
// failures to handle.
std::optional<TJSON> TGeminiResponse::ResultAsJSON() const
{
    if (fResults.size() != 1)
        throw EGeminiAIRequest("Not a single result received");
    const std::string md = fResults.front().ResultAsMarkDown().toStdString();
    // The last argument switches off the parser's exceptions; a syntax error then comes back as a
    // discarded value, which must not be passed on.
    TJSON value = TJSON::parse(md, nullptr, false);
    if (value.is_discarded())
        return std::nullopt;
    return value;
}

// Takes an index from 0 and returns a copy, which stays usable after the response is gone.
TGeminiAIResult TGeminiResponse::EvalResult(int ResultIndex) const
{
    if (ResultIndex < 0 || ResultIndex >= NumberOfResults())
        throw EFirebaseResponse(
            QStringLiteral("Result index %1 out of range 0..%2").arg(ResultIndex).arg(NumberOfResults() - 1));
    return fResults[size_t(ResultIndex)];
}

TGeminiAIUsageMetaData TGeminiResponse::UsageMetaData() const { return fUsageMetaData; }
TGeminiAIResultState TGeminiResponse::ResultState() const { return fResultState; }
QString TGeminiResponse::ResultStateStr() const { return QLatin1String(ResultStateNames[fResultState]); }
TGeminiAIFinishReasons TGeminiResponse::FinishReasons() const { return fFinishReasons; }

QString TGeminiResponse::FinishReasonsCommaSepStr() const
{
    QStringList names;
    for (TGeminiAIFinishReason r : fFinishReasons)
        names << QLatin1String(FinishReasonNames[r]);
    return names.join(QLatin1Char(','));
}

// For the two blocked states the text comes from the state, because ReadAnswer stores no detail
// for them. A valid response gives an empty text; the other states give what was stored while
// reading or sending.
QString TGeminiResponse::FailureDetail() const
{
    switch (fResultState) {
    case grsBlockedBySafety:
        return QStringLiteral("Blocked by safety");
    case grsBlockedbyOtherReason:
        return QStringLiteral("Blocked by other reason");
    case grsValid:
        return QString();
    default:
        return fFailureDetail;
    }
}

QString TGeminiResponse::ModelVersion() const { return fModelVersion; }
// Without an answer this gives JSON null, so callers can test for it with is_null.
TJSON TGeminiResponse::RawJSONResult() const { return fContentResponse ? *fContentResponse : TJSON(nullptr); }

// Indents the answer by four spaces for reading. After a transmission error there is no answer,
// and the error text takes its place.
QString TGeminiResponse::RawFormatedJSONResult() const
{
    if (fContentResponse)
        return FromStd(fContentResponse->dump(4));
    return fFailureDetail.isEmpty() ? QStringLiteral("?") : fFailureDetail;
}

QString TGeminiResponse::ResultAsHTML() const
{
    const QString md = ResultAsMarkDown();
    const QString opening = QStringLiteral("```html\n");
    if (!md.startsWith(opening))
        return FallbackPage(md);
    // Looks for the closing fence after the opening one. For "```html\n<p>Hi</p>\n```" the opening
    // takes 8 characters and the closing fence is at 18, so mid(8, 10) yields "<p>Hi</p>\n". If no
    // closing fence follows, as in an answer cut short, the rest of the text is taken.
    const int closing = md.indexOf(QStringLiteral("```"), opening.size());
    const QString html = closing < 0 ? md.mid(opening.size()) : md.mid(opening.size(), closing - opening.size());
    return html + FallbackPage(md);
}

// ================================================================ TGeminiAI

TGeminiAI::TGeminiAI(const QString &ApiKey, const QString &Model)
    : fApiKey(ApiKey), fModel(Model), fModelDetails(std::make_shared<TModelDetailsCache>())
{
}

void TGeminiAI::SetModel(const QString &ModelName) { fModel = ModelName; }

// The API key travels as the query parameter "key". That is why the requests here pass tmNoToken:
// no sign-in token takes part.
TQueryParams TGeminiAI::KeyParam() const
{
    TQueryParams query;
    query.insert(QStringLiteral("key"), {fApiKey});
    return query;
}

namespace {

QString BaseAddress() { return TFirebaseServices::BaseAddress(TFirebaseServices::svcGeminiAI); }

const TRequestResourceParam ModelListPath{QStringLiteral("v1beta"), QStringLiteral("models")};

// Calls a caller's result callback. Its own failure is logged: it is no failure of the request
// (the request layer would report it as one and the callback would run a second time).
template <class F>
void CallBack(const char *Handler, const QString &RequestID, F Call)
{
    // Catches only what derives from std::exception; anything else a callback throws still passes
    // through to the request layer.
    try {
        Call();
    } catch (const std::exception &e) {
        TFirebaseHelpers::LogFmt(QStringLiteral("%s Firebase failure in %s: %s"),
                                 {QLatin1String(Handler), RequestID, ExceptionMessage(e)});
    }
}

void LogFailure(const char *Handler, const QString &RequestID, const QString &Msg)
{
    TFirebaseHelpers::LogFmt(QStringLiteral("%s Firebase failure in %s: %s"), {QLatin1String(Handler), RequestID, Msg});
}

} // namespace

// Builds the resource path for a call on the current model. The public methods call this before
// their try blocks, so a model that was not set raises at the caller instead of turning up as a
// failed response.
TRequestResourceParam TGeminiAI::ModelMethod(const char *Method) const
{
    if (fModel.isEmpty())
        throw EGeminiAIRequest("SetModel first");
    // The service joins the method to the model with a colon: ".../models/<model>:generateContent".
    return {QStringLiteral("v1beta"), QStringLiteral("models"), fModel + QLatin1Char(':') + QLatin1String(Method)};
}

// Smallest document the service accepts for one prompt: a single content with one text part and no
// role. It serves both generating and counting.
TJSON TGeminiAI::PromptDocument(const QString &Prompt)
{
    TJSON content = TJSON::object();
    content["parts"] = TJSON::array({TJSON{{"text", ToStd(Prompt)}}});
    TJSON doc = TJSON::object();
    doc["contents"] = TJSON::array({std::move(content)});
    return doc;
}

// ---------------------------------------------------------------- models

void TGeminiAI::FetchListOfModelsSynchronous(QStringList &ModelNames)
{
    // Cleared before anything can fail, so the caller does not keep names from an earlier call.
    ModelNames.clear();
    IFirebaseResponsePtr resp;
    try {
        TFirebaseRequest request(BaseAddress(), QStringLiteral("Gemini.Get.Models"));
        // Only EFirebaseResponse is turned into an empty list. An answer that arrives but lacks
        // the expected members raises from the loop below, outside this try block.
        resp = request.SendRequestSynchronous(ModelListPath, rmGET, std::nullopt, KeyParam(), tmNoToken);
    } catch (const EFirebaseResponse &) {
        return; // a failed request gives an empty list
    }
    if (!resp->StatusOk() || !resp->IsJSONObj())
        return;
    const TJSON answer = resp->GetContentAsJSONObj();
    for (const TJSON &model : answer.at("models").get_ref<const TJSON::array_t &>()) {
        const QString name = Text(model.at("name"));
        if (name.startsWith(QLatin1String("models/")))
            ModelNames << name.mid(7);
        // The list already carries the full details of each model, so storing them here saves a
        // later request by FetchModelDetailsSynchronous or FetchModelDetails.
        TGeminiModelDetails details;
        details.SetFromJSON(model);
        (*fModelDetails)[WithoutModelsPrefix(name)] = details;
    }
}

void TGeminiAI::FetchListOfModels(TOnGeminiFetchModels OnFetchModels)
{
    const QString requestID = QStringLiteral("Gemini.Get.Models");
    // Captured by value in the handler below, so the handler does not need this client to exist
    // when the answer arrives.
    const std::shared_ptr<TModelDetailsCache> cache = fModelDetails;
    TFirebaseRequest request(BaseAddress(), requestID);
    request.SendRequest(
        ModelListPath, rmGET, std::nullopt, KeyParam(), tmNoToken,
        [cache](const QString &Id, IFirebaseResponsePtr Resp) {
            // The success handler gets the callback from the response, where the factory at the
            // end of this call put it; the error handler uses its own captured copy.
            const TOnGeminiFetchModels callback = Resp->GetOnSuccess().OnFetchModels;
            const char *const handler = "Gemini.OnFetchModelsResponse";
            QStringList names;
            QString error;
            // Stays true until the last model has been read. An error in the middle therefore
            // reports failure and no list, although the models read before it remain in the cache.
            bool failed = true;
            try {
                if (!Resp->StatusOk()) {
                    error = Resp->ErrorMsg();
                } else {
                    Resp->CheckForJSONObj();
                    const TJSON answer = Resp->GetContentAsJSONObj();
                    for (const TJSON &model : answer.at("models").get_ref<const TJSON::array_t &>()) {
                        const QString name = WithoutModelsPrefix(Text(model.at("name")));
                        names << name;
                        TGeminiModelDetails details;
                        details.SetFromJSON(model);
                        (*cache)[name] = details;
                    }
                    failed = false;
                }
            } catch (const std::exception &e) {
                error = ExceptionMessage(e);
            }
            // Without a callback a failure would go unnoticed, so it is logged; a success needs no
            // report, as the cache is filled by then.
            if (!callback) {
                if (failed)
                    LogFailure(handler, Id, error);
                return;
            }
            // The callback gets a pointer to the local list, valid only while it runs, so it must
            // copy names it wants to keep. On failure the pointer is null and the second argument
            // holds the message.
            CallBack(handler, Id, [&] { callback(failed ? nullptr : &names, error); });
        },
        TOnRequestError([OnFetchModels](const QString &Id, const QString &Msg) {
            if (OnFetchModels)
                OnFetchModels(nullptr, Msg);
            else
                LogFailure("Gemini.OnFetchModelsErrorResp", Id, Msg);
        }),
        TOnSuccess::CreateGeminiFetchModelNames(OnFetchModels));
}

TGeminiModelDetails TGeminiAI::FetchModelDetailsSynchronous(const QString &ModelName)
{
    // A hit is answered without asking the service. The list calls file models without the
    // "models/" prefix, so a name passed with it does not find their entries.
    const auto cached = fModelDetails->find(ModelName);
    if (cached != fModelDetails->end())
        return cached->second;
    TGeminiModelDetails details;
    IFirebaseResponsePtr resp;
    try {
        TFirebaseRequest request(BaseAddress(), QStringLiteral("Gemini.Get.Model"));
        resp = request.SendRequestSynchronous(TFirebaseHelpers::AddParamToResParams(ModelListPath, ModelName), rmGET,
                                              std::nullopt, KeyParam(), tmNoToken);
    } catch (const EFirebaseResponse &) {
        return details; // a failed request gives the empty record
    }
    if (!resp->StatusOk() || !resp->IsJSONObj())
        return details;
    // Outside the try block: an answer without a model name raises to the caller, and nothing is
    // cached.
    details.SetFromJSON(resp->GetContentAsJSONObj());
    (*fModelDetails)[ModelName] = details;
    return details;
}

void TGeminiAI::FetchModelDetails(const QString &ModelName, TOnGeminiFetchModel OnFetchModelDetail)
{
    const auto cached = fModelDetails->find(ModelName);
    if (cached != fModelDetails->end()) {
        // On a cache hit the callback runs before this method returns, in the caller's own
        // context. Code must not rely on the callback coming later, and an exception from it goes
        // straight to the caller.
        if (OnFetchModelDetail)
            OnFetchModelDetail(cached->second, QString());
        return;
    }
    const std::shared_ptr<TModelDetailsCache> cache = fModelDetails;
    TFirebaseRequest request(BaseAddress(), QStringLiteral("Gemini.Get.Model"));
    request.SendRequest(
        TFirebaseHelpers::AddParamToResParams(ModelListPath, ModelName), rmGET, std::nullopt, KeyParam(), tmNoToken,
        [cache](const QString &Id, IFirebaseResponsePtr Resp) {
            const TOnGeminiFetchModel callback = Resp->GetOnSuccess().OnFetchModelDetail;
            TGeminiModelDetails details;
            QString error;
            const char *handler = "Gemini.OnFetchModelDetailErrorResp";
            bool failed = true;
            try {
                if (!Resp->StatusOk()) {
                    handler = "Gemini.OnFetchModelDetailResponse";
                    error = Resp->ErrorMsg();
                } else {
                    Resp->CheckForJSONObj();
                    details.SetFromJSON(Resp->GetContentAsJSONObj());
                    (*cache)[WithoutModelsPrefix(details.ModelFullName)] = details;
                    failed = false;
                }
            } catch (const std::exception &e) {
                handler = "Gemini.OnFetchModelDetailErrorResp";
                error = ExceptionMessage(e);
                // SetFromJSON may have failed halfway; clearing the record keeps the callback from
                // getting half-filled details along with the error.
                details.Init();
            }
            if (!callback) {
                if (failed)
                    LogFailure(handler, Id, error);
                return;
            }
            CallBack(handler, Id, [&] { callback(details, error); });
        },
        TOnRequestError([OnFetchModelDetail](const QString &Id, const QString &Msg) {
            if (OnFetchModelDetail)
                OnFetchModelDetail(TGeminiModelDetails(), Msg);
            else
                LogFailure("Gemini.OnFetchModelDetailErrorResp", Id, Msg);
        }),
        TOnSuccess::CreateGeminiFetchModelDetail(OnFetchModelDetail));
}

// ---------------------------------------------------------------- generate

IGeminiAIResponsePtr TGeminiAI::Generate(const TJSON &Document)
{
    // Kept out of the try block so that a model that was not set is raised as a mistake in use.
    const TRequestResourceParam path = ModelMethod("generateContent");
    try {
        TFirebaseRequest request(BaseAddress(), QStringLiteral("Gemini.Generate.Content"));
        IFirebaseResponsePtr resp = request.SendRequestSynchronous(path, rmPOST, Document, KeyParam(), tmNoToken);
        return std::make_shared<TGeminiResponse>(*resp);
    } catch (const std::exception &e) {
        return std::make_shared<TGeminiResponse>(ExceptionMessage(e));
    }
}

void TGeminiAI::GenerateAsync(const TJSON &Document, TOnGeminiGenContent OnResponse)
{
    const TRequestResourceParam path = ModelMethod("generateContent");
    // A failed transport or an answer that cannot be read reaches the caller as a response in
    // state grsTransmitError.
    TOnRequestError onError = [OnResponse](const QString &Id, const QString &Msg) {
        if (OnResponse)
            OnResponse(std::make_shared<TGeminiResponse>(Msg));
        else
            LogFailure("Gemini.OnGenerateContentResponse", Id, Msg);
    };
    TFirebaseRequest request(BaseAddress(), QStringLiteral("Gemini.generate.Content"));
    request.SendRequest(
        path, rmPOST, Document, KeyParam(), tmNoToken,
        [](const QString &Id, IFirebaseResponsePtr Resp) {
            IGeminiAIResponsePtr response;
            try {
                response = std::make_shared<TGeminiResponse>(*Resp);
            } catch (const std::exception &e) {
                // Hands the problem to the request's error callback and returns at once, so the
                // success callback below does not run as well.
                Resp->GetOnError()(Id, ExceptionMessage(e));
                return;
            }
            // Without a callback a successful response is simply dropped; only failures are
            // logged.
            const TOnGeminiGenContent callback = Resp->GetOnSuccess().OnGenerateContent;
            if (!callback)
                return;
            // A failure of the caller's own callback is not a failed request.
            CallBack("Gemini.OnGenerateContentResponse", Id, [&] { callback(response); });
        },
        onError, TOnSuccess::CreateGeminiGenerateContent(OnResponse));
}

IGeminiAIResponsePtr TGeminiAI::GenerateContentByPromptSynchronous(const QString &Prompt)
{
    return Generate(PromptDocument(Prompt));
}

void TGeminiAI::GenerateContentByPrompt(const QString &Prompt, TOnGeminiGenContent OnResponse)
{
    GenerateAsync(PromptDocument(Prompt), std::move(OnResponse));
}

IGeminiAIResponsePtr TGeminiAI::GenerateContentByRequestSynchronous(IGeminiAIRequestPtr GeminiAIRequest)
{
    // A missing request raises at the call, in the asynchronous variant too, and does not come
    // through the callback.
    if (!GeminiAIRequest)
        throw EGeminiAIRequest("Missing request");
    return Generate(GeminiAIRequest->AsJSON());
}

void TGeminiAI::GenerateContentByRequest(IGeminiAIRequestPtr GeminiAIRequest, TOnGeminiGenContent OnResponse)
{
    if (!GeminiAIRequest)
        throw EGeminiAIRequest("Missing request");
    GenerateAsync(GeminiAIRequest->AsJSON(), std::move(OnResponse));
}

// ---------------------------------------------------------------- count tokens

int TGeminiAI::Count(const TJSON &Document, QString &ErrorMsg, int &CachedContentToken)
{
    ErrorMsg.clear();
    CachedContentToken = 0;
    const TRequestResourceParam path = ModelMethod("countTokens");
    try {
        TFirebaseRequest request(BaseAddress(), QStringLiteral("Gemini.Count.Token"));
        IFirebaseResponsePtr resp = request.SendRequestSynchronous(path, rmPOST, Document, KeyParam(), tmNoToken);
        // An error answer reports the service's message.
        resp->CheckForJSONObj();
        const TJSON answer = resp->GetContentAsJSONObj();
        // The total is mandatory and its absence counts as an error; the number of cached tokens
        // is optional and defaults to 0.
        const int total = answer.at("totalTokens").get<int>();
        CachedContentToken = Optional<int>(answer, "cachedContentTokenCount", 0);
        return total;
    } catch (const std::exception &e) {
        ErrorMsg = ExceptionMessage(e);
        CachedContentToken = 0;
        return 0;
    }
}

void TGeminiAI::CountAsync(const TJSON &Document, TOnGeminiCountToken OnResponse)
{
    const TRequestResourceParam path = ModelMethod("countTokens");
    // Failures reach the caller through the same callback as results, with both counts 0 and the
    // message as third argument. A success passes an empty message.
    TOnRequestError onError = [OnResponse](const QString &Id, const QString &Msg) {
        if (OnResponse)
            OnResponse(0, 0, Msg);
        else
            LogFailure("Gemini.OnCountTokenResponse", Id, Msg);
    };
    TFirebaseRequest request(BaseAddress(), QStringLiteral("Gemini.Count.Token"));
    request.SendRequest(
        path, rmPOST, Document, KeyParam(), tmNoToken,
        [](const QString &Id, IFirebaseResponsePtr Resp) {
            const TOnRequestError onError = Resp->GetOnError();
            int total = 0;
            int cached = 0;
            try {
                // An answer that is not a JSON object is passed on as text, which tells the caller
                // more than a parser message would. The return keeps the callback from running
                // twice.
                if (!Resp->IsJSONObj()) {
                    onError(Id, Resp->ContentAsString());
                    return;
                }
                const TJSON answer = Resp->GetContentAsJSONObj();
                total = answer.at("totalTokens").get<int>();
                cached = Optional<int>(answer, "cachedContentTokenCount", 0);
            } catch (const std::exception &e) {
                // Covers an answer without a numeric total. The caller's callback is invoked
                // outside this try block, so its own exceptions do not end up here as counting
                // errors.
                onError(Id, ExceptionMessage(e));
                return;
            }
            const TOnGeminiCountToken callback = Resp->GetOnSuccess().OnCountToken;
            if (!callback)
                return;
            CallBack("Gemini.OnCountTokenResponse", Id, [&] { callback(total, cached, QString()); });
        },
        onError, TOnSuccess::CreateGeminiCountToken(OnResponse));
}

void TGeminiAI::CountTokenOfPrompt(const QString &Prompt, TOnGeminiCountToken OnResponse)
{
    CountAsync(PromptDocument(Prompt), std::move(OnResponse));
}

int TGeminiAI::CountTokenOfPromptSynchronous(const QString &Prompt, QString &ErrorMsg, int &CachedContentToken)
{
    return Count(PromptDocument(Prompt), ErrorMsg, CachedContentToken);
}

void TGeminiAI::CountTokenOfRequest(IGeminiAIRequestPtr GeminiAIRequest, TOnGeminiCountToken OnResponse)
{
    // Checked before the document is fetched, since the pointer is dereferenced for AsJSON right
    // after.
    if (!GeminiAIRequest)
        throw EGeminiAIRequest("Missing request");
    CountAsync(GeminiAIRequest->AsJSON(), std::move(OnResponse));
}

int TGeminiAI::CountTokenOfRequestSynchronous(IGeminiAIRequestPtr GeminiAIRequest, QString &ErrorMsg,
                                              int &CachedContentToken)
{
    if (!GeminiAIRequest)
        throw EGeminiAIRequest("Missing request");
    // Counts the entire document, including earlier dialogue turns and any settings in it, not
    // just the latest prompt.
    return Count(GeminiAIRequest->AsJSON(), ErrorMsg, CachedContentToken);
}
