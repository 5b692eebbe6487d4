#pragma once
// Stateless helpers of the cloud client: identifiers and their codecs, time conversions,
// URL encoding, Firestore path splitting, the e-mail and password checks, the typed value
// objects of the Firestore REST format, a plain HTTP download and a few run-time queries.
// Every function may run on any thread unless its comment says otherwise.
#include "cloud/client/Errors.h"

#include <QByteArray>
#include <QDateTime>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <nlohmann/json.hpp>

#include <functional>
#include <initializer_list>
#include <optional>
#include <utility>
#include <vector>

class QIODevice;

using TJSON = nlohmann::ordered_json;

// The zone in which a getter returns a time. Times are kept in UTC inside the client.
enum TTimeZone { tzUTC, tzLocalTime };

// Query parameters: name to one or more values. Names are enumerated in sorted order.
using TQueryParams = QMap<QString, QStringList>;
// Resource parameters: one path segment each.
using TRequestResourceParam = QStringList;

enum TPasswordPolicyItem { RequireUpperCase, RequireLowerCase, RequireSpecialChar, RequireNumericChar };
using TPasswordPolicy = std::vector<TPasswordPolicyItem>;

// Callbacks of SimpleDownload; they run on the main thread.
using TOnSimpleDownloadSuccess = std::function<void(const QString &DownloadURL)>;
using TOnSimpleDownloadError = std::function<void(const QString &DownloadURL, const QString &ErrMsg)>;

class TFirebaseHelpers {
public:
    enum TIDKind { FBID, PUSHID, FSID, FSPUSHID };

    // ---- identifiers
    static QString CreateAutoID(TIDKind IDKind = FBID);
    static QString ConvertGUIDtoID64(const QUuid &Guid);
    // Reads at most 22 characters; a shorter text counts as padded with value 0.
    // Raises EID64 for a character outside the ID64 alphabet.
    static QUuid ConvertID64toGUID(const QString &ID);
    // The time is converted to UTC milliseconds whatever zone the QDateTime carries.
    // Raises EID64 for a pattern of fewer than 12 bytes or a time before 1970 / beyond 48 bits.
    static QString ConvertTimeStampAndRandomPatternToPUSHID(const QDateTime &timestamp,
                                                            const QByteArray &RandomPattern);
    static QString ConvertTimeStampAndRandomPatternToID64(const QDateTime &timestamp,
                                                          const QByteArray &RandomPattern);
    // Raise EID64 for a wrong length or a character outside the alphabet. The result is UTC,
    // or local time when ConvertToLocalTime is set.
    static QDateTime DecodeTimeStampFromPUSHID(const QString &PUSHID, bool ConvertToLocalTime = false);
    static QDateTime DecodeTimeStampFromBase64(const QString &FSPUSHID, bool ConvertToLocalTime = false);
    static QString EncodeBytesToID64(const QByteArray &Bytes);
    static QByteArray DecodeID64ToBytes(const QString &ID64);

    // ---- time
    // Any date-time as UTC text "yyyy-mm-ddThh:mm:ss.zzzZ". A local time inside the gap of a
    // change to summer time is taken with the offset in force before the change (02:30 at
    // +01:00); an ambiguous one of the change back counts as the earlier of its two instants.
    // The identifier makers and ConvertToUTCDateTime resolve local times the same way.
    static QString CodeRFC3339DateTime(const QDateTime &DateTimeStamp);
    // ISO 8601 text to a UTC date-time (invalid QDateTime when the text is not a date-time).
    static QDateTime DecodeRFC3339DateTime(const QString &DateTimeStamp);
    // The RFC 5322 form of the HTTP "Date" header; invalid QDateTime when unreadable.
    static QDateTime ConvertRFC5322ToUTCDateTime(const QString &DateTime);
    static QDateTime ConvertRFC5322ToLocalDateTime(const QString &DateTime);
    // Milliseconds since 1970 UTC, the milliseconds below a second dropped.
    static QDateTime ConvertTimeStampToUTCDateTime(qint64 TimeStamp);
    static QDateTime ConvertTimeStampToLocalDateTime(qint64 TimeStamp);
    static QDateTime ConvertToLocalDateTime(const QDateTime &DateTimeStampUTC);
    static QDateTime ConvertToUTCDateTime(const QDateTime &DateTimeStampLocal);

    // ---- URLs
    static QString EncodeQueryParams(const TQueryParams &QueryParams);
    static QString EncodeQueryParamsWithToken(const TQueryParams &QueryParams, const QString &EncodedToken);
    static QString EncodeToken(const QString &Token);
    // The form encoding of query names and values.
    static QString EncodeFormValue(const QString &Value);
    static QString EncodeResourceParam(const QString &Param);
    static QString EncodeResourceParams(const TRequestResourceParam &Params);
    static TRequestResourceParam AddParamToResParams(const TRequestResourceParam &Params, const QString &Param);
    static QString ArrStrToCommaStr(const QStringList &Arr);
    static QString ArrStrToQuotedCommaStr(const QStringList &Arr);
    static TRequestResourceParam FirestorePath(const QString &Path);
    // An address with the values of "key", "auth" and "token" query parameters blanked out,
    // for logs and error texts.
    static QString RedactURL(const QString &Text);

    // ---- checks
    static bool IsEMailAdress(const QString &EMail);
    static bool IsPasswordPolicyFulfilled(const QString &Password, const TPasswordPolicy &Policy,
                                          int MinPasswordLength, int MaxPasswordLength);

    // ---- download
    // GET the address into the stream; the callbacks run on the main thread and are skipped
    // when not set; nothing is delivered once the application terminates. Never raises.
    // The stream must stay alive until a callback ran (it is written on the main thread).
    static void SimpleDownload(const QString &DownloadUrl, QIODevice *Stream,
                               TOnSimpleDownloadSuccess OnSuccess, TOnSimpleDownloadError OnError);
    // Blocking twin in the calling thread, with a transfer timeout; raises EFirebaseResponse
    // with the status text when the status is not 200 and on a transport failure.
    static void SimpleDownloadSynchronous(const QString &DownloadUrl, QIODevice *Stream);

    // ---- run time
    static void Log(const QString &msg);
    // "%s" placeholders are filled in order.
    static void LogFmt(const QString &msg, std::initializer_list<QString> Args);
    static QString Format(const QString &msg, std::initializer_list<QString> Args);
    static bool AppIsTerminated();
    static bool IsMainThread();
    // Main thread only: processes pending events once, then sleeps.
    static void SleepAndMessageLoop(int SleepInMs);
    static QString GetPlatform();
    static QString GetConfigAndPlatform();
    static QString GetLanguageInEnglishFromCode(const QString &Code);

    // Test seam: lets a test play the start of the application's termination.
    static void SetAppTerminatingForTest(bool Terminating);
};

class TFirestorePath {
public:
    static bool ContainsPathDelim(const QString &Path);
    static QString TrimStartAndEndPathDelimiters(const QString &Path);
    static TRequestResourceParam ConvertToDocPath(const QString &Path);
    static QString ExtractLastCollection(const QString &Path);
    static QString GetDocPath(const TRequestResourceParam &Params);
    static TRequestResourceParam DocPathWithoutLastCollection(const QString &Path);
};

// Builders and readers of the typed value objects of the Firestore REST format: every value
// of a document field is a JSON object with exactly one member whose name gives the type.
class TFirestoreValue {
public:
    using TPair = std::pair<std::string, TJSON>;

    static TJSON SetString(const QString &Value);
    static TJSON SetInteger(qint64 Value);
    static TJSON SetDouble(double Value);
    static TJSON SetTimeStamp(const QDateTime &Value);
    static TJSON SetMap(const std::vector<TPair> &Pairs);
    static TJSON SetArray(const std::vector<TJSON> &Values);
    static TJSON SetArray(std::vector<TJSON> &&Values);
    static TPair SetPair(const QString &Name, const TJSON &Value);
    // Adds "pageToken" to the query when the token is not empty.
    static void AddPageToken(TQueryParams &QueryParams, const QString &PageToken);

    // The readers raise the JSON library's type error when a member has another JSON type.
    static int GetIntegerValue(const TJSON &Value);
    static qint64 GetInt64Value(const TJSON &Value);
    static QString GetStringValue(const TJSON &Value);
    static double GetDoubleValue(const TJSON &Value);
    static int GetIntegerValueDef(const TJSON &Value, int Default);
    static qint64 GetInt64ValueDef(const TJSON &Value, qint64 Default);
    static QString GetStringValueDef(const TJSON &Value, const QString &Default);
    static double GetDoubleValueDef(const TJSON &Value, double Default);
    static QDateTime GetTimeStampValue(const TJSON &Value, TTimeZone TimeZone = tzUTC);
    static TJSON GetMapValue(const TJSON &Value);
    static int GetMapSize(const TJSON &Value);
    // The value whose field name equals Name ignoring case.
    static std::optional<TJSON> GetMapItem(const TJSON &Value, const QString &Name);
    // Raises EFirestoreDocument when an element is not an object of exactly one member.
    static std::vector<TJSON> GetArrayValues(const TJSON &Value);
};

// JSON text as the client writes it: compact, every character below 32 and above 127 escaped.
inline std::string JSONText(const TJSON &Value) { return Value.dump(-1, ' ', true); }
inline std::string ToStd(const QString &s) { return s.toStdString(); }
inline QString FromStd(const std::string &s) { return QString::fromStdString(s); }
