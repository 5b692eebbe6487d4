/*
 * Sends files to the image annotation service and gives typed access to the answer, page by page.
 * The four public forms build an input object, let RequestBody wrap it with the wanted features,
 * and pass it to SendSynchronous or Send. Both paths end in the TVisionMLResponse constructor,
 * which checks the answer, keeps the JSON in fResp and lets TakePages collect pointers to the page
 * objects inside it. The accessors look up a member of one page through PageMember and read it
 * into a new record on each call.
 */
#include "cloud/client/VisionML.h"

#include "cloud/client/FirebaseRequest.h"
#include "cloud/client/JSONReader.h"
#include "cloud/client/ServiceHandler.h"
#include "cloud/client/Services.h"

namespace {

// The blocking forms take no request id from their caller, so they share this one.
const char *const BlockingRequestID = "Vision ML Annotate";

// Indexed by the value of TVisionMLFeature, so the order must follow that enum exactly:
// vmlTextDetection is 5 and finds "TEXT_DETECTION". A new feature needs its name at the same
// position.
const char *const FeatureNames[] = {"TYPE_UNSPECIFIED",       "FACE_DETECTION",          "LANDMARK_DETECTION",
                                    "LOGO_DETECTION",         "LABEL_DETECTION",         "TEXT_DETECTION",
                                    "DOCUMENT_TEXT_DETECTION", "SAFE_SEARCH_DETECTION",  "IMAGE_PROPERTIES",
                                    "CROP_HINTS",             "WEB_DETECTION",           "PRODUCT_SEARCH",
                                    "OBJECT_LOCALIZATION"};
// Taken from the table, so the range check in FeatureName follows when a name is added. With 13
// names the highest accepted value is 12.
constexpr int FeatureCount = int(sizeof(FeatureNames) / sizeof(FeatureNames[0]));

QString ModelName(TVisionModel Model)
{
    switch (Model) {
    case vmStable:
        return QStringLiteral("builtin/stable");
    case vmLatest:
        return QStringLiteral("builtin/latest");
    case vmUnset:
        break;
    }
    // Reached for vmUnset and for a number outside the enum.
    return QString();
}

// The content must arrive as Base64 text; it is put into the JSON without encoding or checking it
// here.
TJSON FileInput(const QString &FileAsBase64, const QString &ContentType)
{
    TJSON input = TJSON::object();
    input["content"] = ToStd(FileAsBase64);
    input["mimeType"] = ToStd(ContentType);
    return input;
}

// The URI sits one level down in "gcsSource", but "mimeType" stays at the top as in FileInput, so
// RequestBody can take either object.
TJSON StorageInput(const QString &RefStorageCloudURI, const QString &ContentType)
{
    TJSON source = TJSON::object();
    source["uri"] = ToStd(RefStorageCloudURI);
    TJSON input = TJSON::object();
    input["gcsSource"] = source;
    input["mimeType"] = ToStd(ContentType);
    return input;
}

QString Formatted(const TJSON &Value) { return FromStd(Value.dump(4)); }

} // namespace

// The user's callback travels with the request in this record; the answer handler in Send gets it
// back from the response.
TOnSuccess TOnSuccess::CreateVisionML(TOnAnnotate OnAnnotate)
{
    TOnSuccess s;
    s.OnSuccessCase = oscVisionML;
    s.OnAnnotate = std::move(OnAnnotate);
    return s;
}

// ================================================================ TVisionMLResponse

TVisionMLResponse::TVisionMLResponse(const IFirebaseResponse &Response)
{
    // Read once (an answer may be large): a body that is no JSON object, an error answer, and a
    // refusal without an error message all raise.
    const QByteArray body = Response.ContentAsBytes();
    // The view carries the length of the body, so no closing zero byte is needed. It points into
    // body, which therefore has to outlive the parse.
    std::optional<TJSON> answer = ReadJSON(std::string_view(body.constData(), size_t(body.size())));
    if (!answer)
        throw EFirebaseResponse(QStringLiteral("The reponse from the firestore is not a JSON: ") +
                                QString::fromUtf8(body));
    if (!answer->is_object())
        throw EFirebaseResponse(QStringLiteral("The reponse from the firestore is not a JSON object: ") +
                                QString::fromUtf8(body));
    // Must come before TakePages, which stores addresses of objects inside fResp.
    fResp = std::move(*answer);
    // Looked at before the HTTP status, so the service's own message is preferred to the general
    // status text. An "error" without a message falls through to the status check below.
    const auto error = fResp.find("error");
    if (error != fResp.end() && error->is_object() && error->contains("message")) {
        const TJSON &message = error->at("message");
        // A message that is not a string is shown as its JSON text instead of being lost.
        throw EFirebaseResponse(message.is_string() ? FromStd(message.get<std::string>()) : FromStd(JSONText(message)));
    }
    if (!Response.StatusOk())
        throw EFirebaseResponse(Response.ErrorMsgOrStatusText());
    TakePages();
}

// Unpacks two nested lists of the same name: the outer one has an element per file sent, the inner
// one an element per page. {"responses": [{"responses": [{}, {}]}]} is one file with two pages.
// One file is expected because RequestBody sends one request.
void TVisionMLResponse::TakePages()
{
    const auto outer = fResp.find("responses");
    // A missing "responses" or one that is no array counts as 0 and so raises the same error as a
    // wrong number of elements.
    const size_t count = outer != fResp.end() && outer->is_array() ? outer->size() : 0;
    if (count != 1)
        throw EVisionML(QStringLiteral("ML Vision does not return one object as expected, but %1").arg(count));
    const TJSON &element = outer->front();
    const auto pages = element.is_object() ? element.find("responses") : element.end();
    // The order of the tests matters: pages may be dereferenced only once the element is known to
    // be an object and the member was found.
    if (!element.is_object() || pages == element.end() || !pages->is_array() || pages->empty()) {
        // The service puts a failure of the whole file into the element's "error".
        QString message = QStringLiteral("no pages");
        // "no pages" remains the message unless the element has an error object whose message is a
        // string.
        if (element.is_object()) {
            const auto error = element.find("error");
            if (error != element.end() && error->is_object()) {
                const auto text = error->find("message");
                if (text != error->end() && text->is_string())
                    message = FromStd(text->get<std::string>());
            }
        }
        throw EVisionML(message);
    }
    // Stands in for a page that is no object, so that later pages keep their numbers: of [{},
    // null, {}] page 1 reads as empty and page 2 is still the third entry. Static, because fPages
    // keeps its address beyond this call.
    static const TJSON emptyPage = TJSON::object();
    fPages.reserve(pages->size());
    for (const TJSON &page : *pages)
        fPages.push_back(page.is_object() ? &page : &emptyPage);
}

QString TVisionMLResponse::GetFormatedJSON() const { return Formatted(fResp); }
int TVisionMLResponse::GetNoPages() const { return int(fPages.size()); }

// A page number out of range gives a null string, not an exception.
QString TVisionMLResponse::GetPageAsFormatedJSON(int PageNo) const
{
    if (PageNo < 0 || PageNo >= GetNoPages())
        return QString();
    return Formatted(*fPages[size_t(PageNo)]);
}

// The pointer leads into fResp and is valid as long as this response lives. The page can be
// searched without a type check, since TakePages lets only objects into fPages.
const TJSON *TVisionMLResponse::PageMember(int PageNo, const char *Key) const
{
    if (PageNo < 0 || PageNo >= GetNoPages())
        return nullptr;
    const TJSON &page = *fPages[size_t(PageNo)];
    const auto it = page.find(Key);
    return it == page.end() ? nullptr : &*it;
}

namespace {

// A null pointer leaves the record as its default constructor made it, the same state that its
// Init sets.
template <class T>
T Record(const TJSON *Value)
{
    T record;
    if (Value)
        record.SetFromJSON(*Value);
    return record;
}

// An element of the wrong type still yields a record, an empty one, so indexes match those of the
// JSON array. Null or a value that is no array gives an empty list.
template <class T>
std::vector<T> Records(const TJSON *Value)
{
    std::vector<T> out;
    if (!Value || !Value->is_array())
        return out;
    for (const TJSON &e : *Value) {
        T item;
        item.SetFromJSON(e);
        out.push_back(std::move(item));
    }
    return out;
}

} // namespace

// Reads the error of a single page. Errors for the whole answer or the whole file have already
// raised in the constructor, so they are not found here.
TErrorStatus TVisionMLResponse::GetError(int PageNo) const { return Record<TErrorStatus>(PageMember(PageNo, "error")); }

// Labels, landmarks, logos and texts share one record type and differ just in the key.
TAnnotationList TVisionMLResponse::Annotations(int PageNo, const char *Key) const
{
    return Records<TEntityAnnotation>(PageMember(PageNo, Key));
}

TAnnotationList TVisionMLResponse::LabelAnnotations(int PageNo) const { return Annotations(PageNo, "labelAnnotations"); }
TAnnotationList TVisionMLResponse::LandmarkAnnotations(int PageNo) const
{
    return Annotations(PageNo, "landmarkAnnotations");
}
TAnnotationList TVisionMLResponse::LogoAnnotations(int PageNo) const { return Annotations(PageNo, "logoAnnotations"); }
TAnnotationList TVisionMLResponse::TextAnnotations(int PageNo) const { return Annotations(PageNo, "textAnnotations"); }

TTextAnnotation TVisionMLResponse::FullTextAnnotations(int PageNo) const
{
    return Record<TTextAnnotation>(PageMember(PageNo, "fullTextAnnotation"));
}

// From here on the accessors read page 0, which exists in every constructed response because
// TakePages raises when there are no pages.
TImagePropertiesAnnotation TVisionMLResponse::ImagePropAnnotation() const
{
    return Record<TImagePropertiesAnnotation>(PageMember(0, "imagePropertiesAnnotation"));
}
TCropHintsAnnotation TVisionMLResponse::CropHintsAnnotation() const
{
    return Record<TCropHintsAnnotation>(PageMember(0, "cropHintsAnnotation"));
}
TWebDetection TVisionMLResponse::WebDetection() const { return Record<TWebDetection>(PageMember(0, "webDetection")); }
TSafeSearchAnnotation TVisionMLResponse::SafeSearchAnnotation() const
{
    return Record<TSafeSearchAnnotation>(PageMember(0, "safeSearchAnnotation"));
}
TFaceAnnotationList TVisionMLResponse::FaceAnnotation() const
{
    return Records<TFaceAnnotation>(PageMember(0, "faceAnnotations"));
}
TLocalizedObjectList TVisionMLResponse::LocalizedObjectAnnotation() const
{
    return Records<TLocalizedObjectAnnotation>(PageMember(0, "localizedObjectAnnotations"));
}
TProductSearchAnnotation TVisionMLResponse::ProductSearchAnnotation() const
{
    return Record<TProductSearchAnnotation>(PageMember(0, "productSearchResults"));
}
TImageAnnotationContext TVisionMLResponse::ImageAnnotationContext() const
{
    return Record<TImageAnnotationContext>(PageMember(0, "context"));
}

// ================================================================ TVisionML

TVisionML::TVisionML(const QString &ProjectID, const QString &ApiKey, IFirebaseAuthenticationPtr Auth,
                     const QString &ServerRegion)
    : fProjectID(ProjectID), fApiKey(ApiKey), fServerRegion(ServerRegion), fAuth(std::move(Auth))
{
}

// The number is checked because a cast can put any int into the enum: 13 raises "Unknown feature
// 13" instead of reading past the table.
QString TVisionML::FeatureName(TVisionMLFeature Feature)
{
    const int i = int(Feature);
    if (i < 0 || i >= FeatureCount)
        throw EVisionML(QStringLiteral("Unknown feature %1").arg(i));
    return QLatin1String(FeatureNames[i]);
}

TJSON TVisionML::RequestBody(const TJSON &InputConfig, const TVisionMLFeatures &Features, int MaxResultsPerFeature,
                             TVisionModel Model)
{
    TJSON features = TJSON::array();
    // The set has no duplicates and runs in ascending order, so {vmlTextDetection,
    // vmlFaceDetection} sends FACE_DETECTION first. An empty set sends an empty list.
    for (TVisionMLFeature f : Features) {
        TJSON feature = TJSON::object();
        feature["type"] = ToStd(FeatureName(f));
        feature["maxResults"] = MaxResultsPerFeature;
        // The key is left out for vmUnset, so no empty model name is sent.
        if (Model != vmUnset)
            feature["model"] = ToStd(ModelName(Model));
        features.push_back(std::move(feature));
    }
    TJSON request = TJSON::object();
    request["inputConfig"] = InputConfig;
    request["features"] = std::move(features);
    TJSON body = TJSON::object();
    // array() makes the single object in braces a list of one element; TakePages relies on exactly
    // one request being sent.
    body["requests"] = TJSON::array({std::move(request)});
    return body;
}

TQueryParams TVisionML::KeyParam() const
{
    TQueryParams query;
    query.insert(QStringLiteral("key"), {fApiKey});
    return query;
}

// Blocks until the answer is there. What the address lookup, the request or the reading of the
// answer raises goes straight to the caller.
IVisionMLResponsePtr TVisionML::SendSynchronous(const TJSON &Body)
{
    TFirebaseRequest request(TFirebaseServices::BaseAddress(TFirebaseServices::svcVisionML),
                             QLatin1String(BlockingRequestID));
    IFirebaseResponsePtr resp =
        request.SendRequestSynchronous({QStringLiteral("files:annotate")}, rmPOST, Body, KeyParam(), tmNoToken);
    return std::make_shared<TVisionMLResponse>(*resp);
}

void TVisionML::Send(const TJSON &Body, const QString &RequestID, TOnAnnotate OnAnnotate,
                     TOnRequestError OnAnnotateError)
{
    QString base;
    // An exception from the address lookup is turned into a call of OnAnnotateError before Send
    // returns, so the caller need not handle it in a second way.
    try {
        base = TFirebaseServices::BaseAddress(TFirebaseServices::svcVisionML);
    } catch (const std::exception &e) {
        if (OnAnnotateError)
            OnAnnotateError(RequestID, ExceptionMessage(e));
        return;
    }
    TFirebaseRequest request(base, RequestID);
    // The answer handler captures nothing, neither this TVisionML nor the local request object,
    // both of which may be gone when the answer arrives.
    request.SendRequest(
        {QStringLiteral("files:annotate")}, rmPOST, Body, KeyParam(), tmNoToken,
        [](const QString &Id, IFirebaseResponsePtr Resp) {
            // The inner lambda refers to Id and Resp by reference, so it must run before this
            // handler returns.
            HandleResponse("VisionML.OnGetResponse", Id, Resp, [&] {
                // Read before the callback is fetched: if the constructor raises, OnAnnotate is
                // not called.
                IVisionMLResponsePtr result = std::make_shared<TVisionMLResponse>(*Resp);
                const TOnSuccess success = Resp->GetOnSuccess();
                if (success.OnAnnotate)
                    success.OnAnnotate(result);
            });
        },
        std::move(OnAnnotateError), TOnSuccess::CreateVisionML(std::move(OnAnnotate)));
}

IVisionMLResponsePtr TVisionML::AnnotateFileSynchronous(const QString &FileAsBase64, const QString &ContentType,
                                                        const TVisionMLFeatures &Features, int MaxResultsPerFeature,
                                                        TVisionModel Model)
{
    return SendSynchronous(RequestBody(FileInput(FileAsBase64, ContentType), Features, MaxResultsPerFeature, Model));
}

void TVisionML::AnnotateFile(const QString &FileAsBase64, const QString &ContentType,
                             const TVisionMLFeatures &Features, TOnAnnotate OnAnnotate,
                             TOnRequestError OnAnnotateError, const QString &RequestID, int MaxResultsPerFeature,
                             TVisionModel Model)
{
    // The body is built before Send is entered, so an unknown feature raises in the caller and
    // does not go to OnAnnotateError.
    Send(RequestBody(FileInput(FileAsBase64, ContentType), Features, MaxResultsPerFeature, Model), RequestID,
         std::move(OnAnnotate), std::move(OnAnnotateError));
}

IVisionMLResponsePtr TVisionML::AnnotateStorageSynchronous(const QString &RefStorageCloudURI,
                                                           const QString &ContentType,
                                                           const TVisionMLFeatures &Features,
                                                           int MaxResultsPerFeature, TVisionModel Model)
{
    return SendSynchronous(
        RequestBody(StorageInput(RefStorageCloudURI, ContentType), Features, MaxResultsPerFeature, Model));
}

void TVisionML::AnnotateStorage(const QString &RefStorageCloudURI, const QString &ContentType,
                                const TVisionMLFeatures &Features, TOnAnnotate OnAnnotate,
                                TOnRequestError OnAnnotateError, int MaxResultsPerFeature, TVisionModel Model)
{
    // Named by the object it annotates: the form has no request id of its own.
    Send(RequestBody(StorageInput(RefStorageCloudURI, ContentType), Features, MaxResultsPerFeature, Model),
         RefStorageCloudURI, std::move(OnAnnotate), std::move(OnAnnotateError));
}
