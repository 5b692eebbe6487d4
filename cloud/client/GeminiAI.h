#pragma once
// The client of the generative language service (Gemini, REST version "v1beta"): the list of
// models and their details (kept in a cache), content generated from a prompt or from a composed
// request (text, inline media, generation parameters, stop sequences, safety settings, a JSON
// response schema, a dialogue), and the count of a request's tokens. Every request carries the
// API key in the query ("key") and no sign-in token.
//
// Threads: one client object is used on one thread, the main thread; the asynchronous operations
// call back there. Blocking operations run in the calling thread.
#include "cloud/client/Interfaces.h"

#include <array>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <utility>
#include <vector>

class QIODevice;

enum TGeminiAIResultState {
    grsUnknown,
    grsTransmitError,
    grsParseError,
    grsValid,
    grsBlockedBySafety,
    grsBlockedbyOtherReason
};
enum TGeminiAIFinishReason { gfrUnknown, gfrStop, gfrMaxToken, gfrSafety, gfrRecitation, gfrOther };
using TGeminiAIFinishReasons = std::set<TGeminiAIFinishReason>;
enum TSafetyBlockLevel { sblNone, sblOnlyHigh, sblMediumAndAbove, sblLowAndAbove, sblUseDefault };
enum THarmCategory {
    hcUnspecific,
    hcHateSpeech,
    hcHarassment,
    hcSexuallyExplicit,
    hcDangerousContent,
    hcCivicIntegrity,
    hcDangerous,
    hcMedicalAdvice,
    hcSexual,
    hcViolence,
    hcToxicity,
    hcDerogatory
};
constexpr int HarmCategoryCount = hcDerogatory + 1;

struct TGeminiAIUsageMetaData {
    int PromptTokenCount = 0;
    int GeneratedTokenCount = 0;
    int TotalTokenCount = 0;
    void Init() { *this = TGeminiAIUsageMetaData(); }
};

struct TGeminiModelDetails {
    QString ModelFullName;
    QString BaseModelId;
    QString Version;
    QString DisplayName;
    QString Description;
    int InputTokenLimit = 0;
    int OutputTokenLimit = 0;
    QStringList SupportedGenerationMethods;
    double Temperature = 0;
    double MaxTemperature = 0;
    double TopP = 0;
    int TopK = 0;
    void Init() { *this = TGeminiModelDetails(); }
    // From a model object of the service; raises the JSON reader's error without "name".
    void SetFromJSON(const TJSON &Model);
};

// Probability and severity: 0 not given, 1 negligible, 2 low, 3 medium, 4 high.
struct TGeminiSafetyRating {
    int Probability = 0;
    int Severity = 0;
    double ProbabilityScore = 0;
    double SeverityScore = 0;
};

struct TGeminiAIResult {
    TGeminiAIFinishReason FinishReason = gfrUnknown;
    int Index = 0;
    QStringList PartText;
    std::array<TGeminiSafetyRating, HarmCategoryCount> SafetyRatings{};
    // No part: empty; one part: its text; more: "- " and the text and CR LF for each.
    QString ResultAsMarkDown() const;
    // "?", "Stop", "Max token", "Safty", "Recitation", "Other".
    QString FinishReasonAsStr() const;
};

class IGeminiSchema;
class IGeminiAIRequest;
using IGeminiSchemaPtr = std::shared_ptr<IGeminiSchema>;
using IGeminiAIRequestPtr = std::shared_ptr<IGeminiAIRequest>;
// The properties of an object schema, in the order they are given.
using TGeminiSchemaItems = std::vector<std::pair<QString, IGeminiSchemaPtr>>;

// A JSON response schema. Each operation adds to the schema and returns it. A schema's JSON goes
// to the parent schema or request that takes it; a schema handed on twice raises
// EGeminiAIRequest.
class IGeminiSchema {
public:
    virtual ~IGeminiSchema() = default;
    virtual IGeminiSchemaPtr SetStringType() = 0;
    virtual IGeminiSchemaPtr SetFloatType() = 0;
    virtual IGeminiSchemaPtr SetIntegerType() = 0;
    virtual IGeminiSchemaPtr SetBooleanType() = 0;
    virtual IGeminiSchemaPtr SetEnumType(const QStringList &EnumValues) = 0;
    // "minItems" when MinItems is 0 or more, "maxItems" when MinItems is less than MaxItems.
    virtual IGeminiSchemaPtr SetArrayType(IGeminiSchemaPtr ArrayElement, int MinItems, int MaxItems) = 0;
    virtual IGeminiSchemaPtr SetObjectType(const TGeminiSchemaItems &RequiredItems,
                                           const TGeminiSchemaItems &OptionalItems = {}) = 0;
    virtual IGeminiSchemaPtr SetDescription(const QString &Description) = 0;
    virtual IGeminiSchemaPtr SetNullable(bool IsNullable) = 0;
    // The schema's JSON as it stands (null once handed on).
    virtual TJSON AsJSON() const = 0;
    // Hands the JSON on; the schema is left without one.
    virtual TJSON TakeJSON() = 0;
};

class TGeminiSchema : public IGeminiSchema, public std::enable_shared_from_this<TGeminiSchema> {
public:
    static std::shared_ptr<TGeminiSchema> Create();
    static IGeminiSchemaPtr StringType();
    static IGeminiSchemaPtr FloatType();
    static IGeminiSchemaPtr IntegerType();
    static IGeminiSchemaPtr BooleanType();
    static IGeminiSchemaPtr EnumType(const QStringList &EnumValues);
    static IGeminiSchemaPtr ArrayType(IGeminiSchemaPtr ArrayElement, int MinItems, int MaxItems);
    static IGeminiSchemaPtr ObjectType(const TGeminiSchemaItems &RequiredItems,
                                       const TGeminiSchemaItems &OptionalItems = {});

    IGeminiSchemaPtr SetStringType() override;
    IGeminiSchemaPtr SetFloatType() override;
    IGeminiSchemaPtr SetIntegerType() override;
    IGeminiSchemaPtr SetBooleanType() override;
    IGeminiSchemaPtr SetEnumType(const QStringList &EnumValues) override;
    IGeminiSchemaPtr SetArrayType(IGeminiSchemaPtr ArrayElement, int MinItems, int MaxItems) override;
    IGeminiSchemaPtr SetObjectType(const TGeminiSchemaItems &RequiredItems,
                                   const TGeminiSchemaItems &OptionalItems = {}) override;
    IGeminiSchemaPtr SetDescription(const QString &Description) override;
    IGeminiSchemaPtr SetNullable(bool IsNullable) override;
    TJSON AsJSON() const override;
    TJSON TakeJSON() override;

private:
    TGeminiSchema() = default;
    TJSON &Schema();

    std::optional<TJSON> fSchema = TJSON::object();
};

// A request document: {"contents": [{"parts": [], "role": "user"}]}, with "generationConfig"
// and "safetySettings" appended when first needed. Every operation but the two dialogue steps
// returns the request.
class IGeminiAIRequest {
public:
    virtual ~IGeminiAIRequest() = default;
    // One prompt per part list ("Gemini AI support only one prompt per part"); without an open
    // part list (after a dialogue step) it starts a new "user" content.
    virtual IGeminiAIRequestPtr Prompt(const QString &PromptText) = 0;
    // The whole stream from position 0 as Base64 "inline_data" after the prompt's text.
    virtual IGeminiAIRequestPtr PromptWithMediaData(const QString &PromptText, const QString &MimeType,
                                                    QIODevice *MediaStream) = 0;
    // Temperature and TopP must lie in 0..1 ("Temperatur out of range 0..1: %f").
    virtual IGeminiAIRequestPtr ModelParameter(double Temperature, double TopP, quint32 MaxOutputTokens,
                                               quint32 TopK) = 0;
    virtual IGeminiAIRequestPtr SetStopSequences(const QStringList &StopSequences) = 0;
    // hcUnspecific adds nothing.
    virtual IGeminiAIRequestPtr SetSafety(THarmCategory HarmCat, TSafetyBlockLevel LevelToBlock) = 0;
    virtual IGeminiAIRequestPtr SetJSONResponseSchema(IGeminiSchemaPtr Schema) = 0;
    virtual void AddAnswerForNextRequest(const QString &ResultAsMarkDown) = 0;
    virtual void AddQuestionForNextRequest(const QString &PromptText) = 0;
    // The document becomes a copy of Request's without its configuration and safety settings;
    // raises EGeminiAIRequest for a request without contents.
    virtual IGeminiAIRequestPtr CloneWithoutCfgAndSettings(IGeminiAIRequestPtr Request) = 0;
    // The document as it stands.
    virtual TJSON AsJSON() const = 0;
};

class TGeminiAIRequest : public IGeminiAIRequest, public std::enable_shared_from_this<TGeminiAIRequest> {
public:
    static std::shared_ptr<TGeminiAIRequest> Create();
    static QString SafetyBlockLevelToStr(TSafetyBlockLevel sbl);

    IGeminiAIRequestPtr Prompt(const QString &PromptText) override;
    IGeminiAIRequestPtr PromptWithMediaData(const QString &PromptText, const QString &MimeType,
                                            QIODevice *MediaStream) override;
    IGeminiAIRequestPtr ModelParameter(double Temperature, double TopP, quint32 MaxOutputTokens,
                                       quint32 TopK) override;
    IGeminiAIRequestPtr SetStopSequences(const QStringList &StopSequences) override;
    IGeminiAIRequestPtr SetSafety(THarmCategory HarmCat, TSafetyBlockLevel LevelToBlock) override;
    IGeminiAIRequestPtr SetJSONResponseSchema(IGeminiSchemaPtr Schema) override;
    void AddAnswerForNextRequest(const QString &ResultAsMarkDown) override;
    void AddQuestionForNextRequest(const QString &PromptText) override;
    IGeminiAIRequestPtr CloneWithoutCfgAndSettings(IGeminiAIRequestPtr Request) override;
    TJSON AsJSON() const override;

private:
    TGeminiAIRequest();
    TJSON &Contents();
    // The open part list; a new "user" content when there is none.
    TJSON &OpenParts();
    TJSON &GenerationConfig();
    void AddContent(const char *Role, const QString &Text);

    TJSON fRequest;
    int fParts = 0; // index in "contents" of the content whose "parts" is open; -1: none
};

class IGeminiAIResponse {
public:
    virtual ~IGeminiAIResponse() = default;
    // Empty unless valid; with more than one result each begins with "# Result candiate <n>".
    virtual QString ResultAsMarkDown() const = 0;
    // The one result's markdown read as JSON; nothing when it is no JSON. Raises
    // EGeminiAIRequest "Not a single result received" with other than one result.
    virtual std::optional<TJSON> ResultAsJSON() const = 0;
    virtual int NumberOfResults() const = 0;
    // Raises EFirebaseResponse "Result index %d out of range 0..%d".
    virtual TGeminiAIResult EvalResult(int ResultIndex) const = 0;
    virtual TGeminiAIUsageMetaData UsageMetaData() const = 0;
    virtual TGeminiAIResultState ResultState() const = 0;
    virtual QString ResultStateStr() const = 0;
    virtual TGeminiAIFinishReasons FinishReasons() const = 0;
    virtual QString FinishReasonsCommaSepStr() const = 0;
    virtual bool IsValid() const = 0;
    virtual QString FailureDetail() const = 0;
    virtual QString ModelVersion() const = 0;
    // The answer object, or JSON null when there is none.
    virtual TJSON RawJSONResult() const = 0;
    virtual QString RawFormatedJSONResult() const = 0;
};

class TGeminiResponse : public IGeminiAIResponse {
public:
    // Reads an answer; an error answer or a body that is no JSON object raises EFirebaseResponse,
    // a missing part of the answer makes a parse error.
    explicit TGeminiResponse(const IFirebaseResponse &Response);
    // A failed request: no answer, state grsTransmitError, the text as failure detail.
    explicit TGeminiResponse(const QString &ErrorText);

    QString ResultAsMarkDown() const override;
    std::optional<TJSON> ResultAsJSON() const override;
    int NumberOfResults() const override;
    TGeminiAIResult EvalResult(int ResultIndex) const override;
    TGeminiAIUsageMetaData UsageMetaData() const override;
    TGeminiAIResultState ResultState() const override;
    QString ResultStateStr() const override;
    TGeminiAIFinishReasons FinishReasons() const override;
    QString FinishReasonsCommaSepStr() const override;
    bool IsValid() const override;
    QString FailureDetail() const override;
    QString ModelVersion() const override;
    TJSON RawJSONResult() const override;
    QString RawFormatedJSONResult() const override;
    // The markdown is not converted: a page that shows it (escaped); a leading "```html" block
    // is passed through in front of it.
    QString ResultAsHTML() const;

    static QString HarmCategoryToStr(THarmCategory hc);
    static THarmCategory HarmCategoryFromStr(const QString &txt);

private:
    void ReadAnswer();

    std::optional<TJSON> fContentResponse;
    TGeminiAIUsageMetaData fUsageMetaData;
    TGeminiAIResultState fResultState = grsUnknown;
    QString fFailureDetail;
    std::vector<TGeminiAIResult> fResults;
    TGeminiAIFinishReasons fFinishReasons;
    QString fModelVersion;
};

class IGeminiAI {
public:
    virtual ~IGeminiAI() = default;
    // Empty list for a failed request; raises only for a malformed successful answer.
    virtual void FetchListOfModelsSynchronous(QStringList &ModelNames) = 0;
    virtual void FetchListOfModels(TOnGeminiFetchModels OnFetchModels) = 0;
    // From the cache when known; the empty record for a failed request.
    virtual TGeminiModelDetails FetchModelDetailsSynchronous(const QString &ModelName) = 0;
    // A cached entry is handed over before the call returns.
    virtual void FetchModelDetails(const QString &ModelName, TOnGeminiFetchModel OnFetchModelDetail) = 0;
    virtual void SetModel(const QString &ModelName) = 0;
    // The operations below raise EGeminiAIRequest "SetModel first" without a model, before
    // anything is sent; otherwise generation never raises (a failure is a response in state
    // grsTransmitError) and counting returns 0 with ErrorMsg.
    virtual IGeminiAIResponsePtr GenerateContentByPromptSynchronous(const QString &Prompt) = 0;
    virtual void GenerateContentByPrompt(const QString &Prompt, TOnGeminiGenContent OnResponse) = 0;
    virtual IGeminiAIResponsePtr GenerateContentByRequestSynchronous(IGeminiAIRequestPtr GeminiAIRequest) = 0;
    virtual void GenerateContentByRequest(IGeminiAIRequestPtr GeminiAIRequest, TOnGeminiGenContent OnResponse) = 0;
    virtual void CountTokenOfPrompt(const QString &Prompt, TOnGeminiCountToken OnResponse) = 0;
    virtual int CountTokenOfPromptSynchronous(const QString &Prompt, QString &ErrorMsg, int &CachedContentToken) = 0;
    virtual void CountTokenOfRequest(IGeminiAIRequestPtr GeminiAIRequest, TOnGeminiCountToken OnResponse) = 0;
    virtual int CountTokenOfRequestSynchronous(IGeminiAIRequestPtr GeminiAIRequest, QString &ErrorMsg,
                                               int &CachedContentToken) = 0;
};
using IGeminiAIPtr = std::shared_ptr<IGeminiAI>;

class TGeminiAI : public IGeminiAI {
public:
    TGeminiAI(const QString &ApiKey, const QString &Model);

    void FetchListOfModelsSynchronous(QStringList &ModelNames) override;
    void FetchListOfModels(TOnGeminiFetchModels OnFetchModels) override;
    TGeminiModelDetails FetchModelDetailsSynchronous(const QString &ModelName) override;
    void FetchModelDetails(const QString &ModelName, TOnGeminiFetchModel OnFetchModelDetail) override;
    void SetModel(const QString &ModelName) override;
    IGeminiAIResponsePtr GenerateContentByPromptSynchronous(const QString &Prompt) override;
    void GenerateContentByPrompt(const QString &Prompt, TOnGeminiGenContent OnResponse) override;
    IGeminiAIResponsePtr GenerateContentByRequestSynchronous(IGeminiAIRequestPtr GeminiAIRequest) override;
    void GenerateContentByRequest(IGeminiAIRequestPtr GeminiAIRequest, TOnGeminiGenContent OnResponse) override;
    void CountTokenOfPrompt(const QString &Prompt, TOnGeminiCountToken OnResponse) override;
    int CountTokenOfPromptSynchronous(const QString &Prompt, QString &ErrorMsg, int &CachedContentToken) override;
    void CountTokenOfRequest(IGeminiAIRequestPtr GeminiAIRequest, TOnGeminiCountToken OnResponse) override;
    int CountTokenOfRequestSynchronous(IGeminiAIRequestPtr GeminiAIRequest, QString &ErrorMsg,
                                       int &CachedContentToken) override;

    QString Model() const { return fModel; }
    // The prompt document: {"contents": [{"parts": [{"text": Prompt}]}]}.
    static TJSON PromptDocument(const QString &Prompt);

private:
    using TModelDetailsCache = std::map<QString, TGeminiModelDetails>;

    // The model's path segments with the method joined by a colon; raises "SetModel first".
    TRequestResourceParam ModelMethod(const char *Method) const;
    TQueryParams KeyParam() const;
    IGeminiAIResponsePtr Generate(const TJSON &Document);
    void GenerateAsync(const TJSON &Document, TOnGeminiGenContent OnResponse);
    int Count(const TJSON &Document, QString &ErrorMsg, int &CachedContentToken);
    void CountAsync(const TJSON &Document, TOnGeminiCountToken OnResponse);

    const QString fApiKey; // a secret: never logged
    QString fModel;
    // Written by the handlers on the main thread; shared with them, so a late answer finds it.
    std::shared_ptr<TModelDetailsCache> fModelDetails;
};
