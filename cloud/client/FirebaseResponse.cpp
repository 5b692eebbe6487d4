/*
 * Wraps the raw result of one HTTP transfer and answers questions about its status, its JSON body
 * and its error text; it also builds the tagged callback sets that travel with a request. Each
 * TOnSuccess factory sets one tag and the callback that belongs to it, and a response handler
 * later fetches that callback through GetOnSuccess. The body is kept as bytes and parsed anew by
 * each method that needs JSON, so the methods share no parsed state and need no order of calls.
 * The JSON getters and the Check methods throw EFirebaseResponse, while IsJSONObj,
 * ErrorMsgOrStatusText and RefusalOf accept a body that is no JSON.
 */
#include "cloud/client/FirebaseResponse.h"

namespace {

// The last argument of parse turns exceptions off, so malformed text and an empty body give a
// discarded value, which becomes nullopt. The JSON literal null is valid and comes back as a
// value.
std::optional<TJSON> TryParse(const QByteArray &body)
{
    TJSON v = TJSON::parse(body.constBegin(), body.constEnd(), nullptr, false);
    if (v.is_discarded())
        return std::nullopt;
    return v;
}

// A JSON string comes out without its quotes. Other kinds are written as JSON text, so a message
// that is a number or an object can still be shown.
QString Text(const TJSON &v) { return v.is_string() ? FromStd(v.get<std::string>()) : FromStd(JSONText(v)); }

} // namespace

// ---------------------------------------------------------------- TOnSuccess

TOnSuccess TOnSuccess::Create(TOnFirebaseResp OnResponse)
{
    TOnSuccess s;
    // An empty callback leaves the default case in place, so the tag oscFB implies a callable
    // OnResponse. The other factories set their tag even for an empty callback, so a handler has
    // to test the callback itself before calling it.
    if (OnResponse) {
        s.OnSuccessCase = oscFB;
        s.OnResponse = std::move(OnResponse);
    }
    return s;
}

TOnSuccess TOnSuccess::CreateUser(TOnUserResponse OnUserResponse)
{
    TOnSuccess s;
    s.OnSuccessCase = oscUser;
    s.OnUserResponse = std::move(OnUserResponse);
    return s;
}

TOnSuccess TOnSuccess::CreateFetchProviders(TOnFetchProviders OnFetchProviders)
{
    TOnSuccess s;
    s.OnSuccessCase = oscFetchProvider;
    s.OnFetchProviders = std::move(OnFetchProviders);
    return s;
}

TOnSuccess TOnSuccess::CreatePasswordVerification(TOnPasswordVerification OnPasswordVerification)
{
    TOnSuccess s;
    s.OnSuccessCase = oscPwdVerification;
    s.OnPasswordVerification = std::move(OnPasswordVerification);
    return s;
}

TOnSuccess TOnSuccess::CreateGetUserData(TOnGetUserData OnGetUserData)
{
    TOnSuccess s;
    s.OnSuccessCase = oscGetUserData;
    s.OnGetUserData = std::move(OnGetUserData);
    return s;
}

TOnSuccess TOnSuccess::CreateRefreshToken(TOnTokenRefresh OnRefreshToken)
{
    TOnSuccess s;
    s.OnSuccessCase = oscRefreshToken;
    s.OnRefreshToken = std::move(OnRefreshToken);
    return s;
}

TOnSuccess TOnSuccess::CreateFirestoreDoc(TOnDocument OnDocument)
{
    TOnSuccess s;
    s.OnSuccessCase = oscDocument;
    s.OnDocument = std::move(OnDocument);
    return s;
}

TOnSuccess TOnSuccess::CreateFirestoreDocs(TOnDocuments OnDocuments)
{
    TOnSuccess s;
    s.OnSuccessCase = oscDocuments;
    s.OnDocuments = std::move(OnDocuments);
    return s;
}

TOnSuccess TOnSuccess::CreateFirestoreDocDelete(TOnDeletedDocument OnDocumentDeleted)
{
    TOnSuccess s;
    s.OnSuccessCase = oscDocumentDeleted;
    s.OnDocumentDeleted = std::move(OnDocumentDeleted);
    return s;
}

TOnSuccess TOnSuccess::CreateFirestoreReadTransaction(TOnBeginReadTransaction OnBeginReadTransaction)
{
    TOnSuccess s;
    s.OnSuccessCase = oscBeginReadTransaction;
    s.OnBeginReadTransaction = std::move(OnBeginReadTransaction);
    return s;
}

TOnSuccess TOnSuccess::CreateFirestoreCommitWriteTransaction(TOnCommitWriteTransaction OnCommitWriteTransaction)
{
    TOnSuccess s;
    s.OnSuccessCase = oscCommitWriteTransaction;
    s.OnCommitWriteTransaction = std::move(OnCommitWriteTransaction);
    return s;
}

// ---------------------------------------------------------------- TFirebaseResponse

TFirebaseResponse::TFirebaseResponse(const NetTransfer::TResult &HttpResp) : fResp(HttpResp), fBlocking(true) {}

TFirebaseResponse::TFirebaseResponse(const NetTransfer::TResult &RestResp, TOnRequestError OnError,
                                     TOnSuccess OnSuccess)
    : fResp(RestResp), fOnError(std::move(OnError)), fOnSuccess(std::move(OnSuccess))
{
}

// Each of the two asynchronous constructors fills one kind of error callback and leaves the other
// empty: after this one GetOnError returns an empty function. Both leave fBlocking false, which
// HeaderValue depends on.
TFirebaseResponse::TFirebaseResponse(const NetTransfer::TResult &RestResp,
                                     TOnRequestErrorWithOnSuccess OnErrorWithSuccess, TOnSuccess OnSuccess)
    : fResp(RestResp), fOnErrorWithSuccess(std::move(OnErrorWithSuccess)), fOnSuccess(std::move(OnSuccess))
{
}

QString TFirebaseResponse::ContentAsString() const { return QString::fromUtf8(fResp.Body); }
QByteArray TFirebaseResponse::ContentAsBytes() const { return fResp.Body; }

TJSON TFirebaseResponse::GetContentAsJSONVal() const
{
    std::optional<TJSON> v = TryParse(fResp.Body);
    if (!v)
        throw EFirebaseResponse(QStringLiteral("The reponse from the firestore is not a JSON: ") + ContentAsString());
    return *v;
}

TJSON TFirebaseResponse::GetContentAsJSONObj() const
{
    TJSON v = GetContentAsJSONVal();
    if (!v.is_object())
        throw EFirebaseResponse(QStringLiteral("The reponse from the firestore is not a JSON object: ") +
                                ContentAsString());
    return v;
}

TJSON TFirebaseResponse::GetContentAsJSONArr() const
{
    std::optional<TJSON> v = TryParse(fResp.Body);
    if (!v || !v->is_array())
        throw EFirebaseResponse(QStringLiteral("The reponse from the firestore is not a JSON array: ") +
                                ContentAsString());
    return *v;
}

// Raises the message of an "error" object, and raises for a body that is no JSON object. The HTTP
// status plays no part, so a caller that cares about it tests it separately.
void TFirebaseResponse::CheckForJSONObj() const
{
    const TJSON obj = GetContentAsJSONObj();
    const auto err = obj.find("error");
    if (err != obj.end() && err->is_object() && err->contains("message"))
        throw EFirebaseResponse(Text(err->at("message")));
}

bool TFirebaseResponse::IsJSONObj() const
{
    std::optional<TJSON> v = TryParse(fResp.Body);
    return v && v->is_object() && !v->contains("error");
}

void TFirebaseResponse::CheckForJSONArr() const
{
    // An empty array is refused like a body that is no array. Only the first element is searched
    // for an error: [{"error":{"message":"m"}}] raises "m", and an error without a message raises
    // the text of the error value.
    const TJSON arr = GetContentAsJSONArr();
    if (arr.empty())
        throw EFirebaseResponse(QStringLiteral("The reponse from the firestore is not a JSON array: ") +
                                ContentAsString());
    const TJSON &first = arr.front();
    if (first.is_object() && first.contains("error")) {
        const TJSON &err = first.at("error");
        if (err.is_object() && err.contains("message"))
            throw EFirebaseResponse(Text(err.at("message")));
        throw EFirebaseResponse(Text(err));
    }
}

bool TFirebaseResponse::StatusOk() const { return fResp.Status >= 200 && fResp.Status <= 299; }
bool TFirebaseResponse::StatusIsUnauthorized() const { return fResp.Status == 401 || fResp.Status == 403; }
bool TFirebaseResponse::StatusNotFound() const { return fResp.Status == 404; }
int TFirebaseResponse::StatusCode() const { return fResp.Status; }
QString TFirebaseResponse::StatusText() const { return fResp.StatusText; }

// Needs an object as body, otherwise GetContentAsJSONObj throws. No "error" gives a null string;
// an "error" without "message" gives the text of the whole error value.
QString TFirebaseResponse::ErrorMsg() const
{
    const TJSON obj = GetContentAsJSONObj();
    const auto err = obj.find("error");
    if (err == obj.end())
        return QString();
    if (err->is_object() && err->contains("message"))
        return Text(err->at("message"));
    return Text(*err);
}

// Tries error.message, then an "error" that is itself a string, then the status text. It therefore
// also serves empty bodies and HTML error pages, where ErrorMsg would throw.
QString TFirebaseResponse::ErrorMsgOrStatusText() const
{
    std::optional<TJSON> v = TryParse(fResp.Body);
    if (v && v->is_object() && v->contains("error")) {
        const TJSON &err = v->at("error");
        if (err.is_object() && err.contains("message"))
            return Text(err.at("message"));
        if (err.is_string())
            return Text(err);
    }
    return fResp.StatusText;
}

QDateTime TFirebaseResponse::GetServerTime(TTimeZone TimeZone) const
{
    // Reads the header from the result directly, so it works for asynchronous answers too, unlike
    // HeaderValue. An invalid time is returned unconverted.
    const QDateTime utc = TFirebaseHelpers::ConvertRFC5322ToUTCDateTime(QString::fromLatin1(fResp.Header("Date")));
    return TimeZone == tzLocalTime && utc.isValid() ? utc.toLocalTime() : utc;
}

TOnSuccess TFirebaseResponse::GetOnSuccess() const { return fOnSuccess; }
TOnRequestError TFirebaseResponse::GetOnError() const { return fOnError; }
TOnRequestErrorWithOnSuccess TFirebaseResponse::GetOnErrorWithSuccess() const { return fOnErrorWithSuccess; }

QString TFirebaseResponse::HeaderValue(const QString &HeaderName) const
{
    // Header values are given out for blocking answers only; an asynchronous one yields a null
    // string whatever the server sent.
    if (!fBlocking)
        return QString();
    return QString::fromLatin1(fResp.Header(HeaderName.toLatin1()));
}

// Uses only the interface and returns the exception for the caller to throw. Status 404 with
// {"error":{"message":"No doc","status":"NOT_FOUND"}} gives "No doc", 404 and "NOT_FOUND"; an
// empty body gives the status text, 404 and an empty status.
EFirebaseResponse RefusalOf(const IFirebaseResponse &Response)
{
    QString status;
    const QByteArray body = Response.ContentAsBytes();
    const std::optional<TJSON> v = TryParse(body);
    if (v && v->is_object()) {
        const auto err = v->find("error");
        if (err != v->end() && err->is_object()) {
            const auto s = err->find("status");
            if (s != err->end() && s->is_string())
                status = FromStd(s->get<std::string>());
        }
    }
    return EFirebaseResponse(Response.ErrorMsgOrStatusText(), Response.StatusCode(), status);
}
