/*
 * Answers the scripted server's requests from objects and files held in memory. Each request
 * arrives in the server's thread and runs through Handle, which takes a queued fault first, then
 * splits on the path: site files are looked up directly, while storage paths are parsed, checked
 * for access and served by method. The test's own calls read and change the same state from other
 * threads, so both sides meet at one mutex. A request therefore sees the state wholly before or
 * wholly after such a call.
 */
#include "tests/support/StorageTestServer.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>
#include <QUuid>

#include <deque>
#include <map>
#include <mutex>

namespace TestSupport {

namespace {

// Created stays invalid until the first Put, which is how Put tells a new object from a replaced
// one.
struct TObject {
    QByteArray Content;
    QString ContentType;
    qint64 Generation = 0;
    QString Token;
    QDateTime Created;
    QDateTime Updated;
    bool Public = false;
};

using TKey = std::pair<QString, QString>; // bucket, name

QString Rfc3339(const QDateTime &t) { return t.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzzZ")); }

// CRC-32C (Castagnoli), as the service gives it: big-endian, Base64.
QString Crc32c(const QByteArray &data)
{
    // Starting from all ones and inverting at the end is part of CRC-32C. Empty data therefore
    // gives 0, sent as "AAAAAA==", and "123456789" gives 0xE3069283, sent as "4waSgw==".
    quint32 crc = 0xFFFFFFFFu;
    for (char ch : data) {
        crc ^= quint8(ch);
        // One bit per round, lowest first. The mask 0 - (crc & 1) is all ones when the bit shifted
        // out is 1 and zero otherwise, so the polynomial is mixed in only for a 1, without a
        // branch.
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0x82F63B78u & (0u - (crc & 1u)));
    }
    crc ^= 0xFFFFFFFFu;
    QByteArray be(4, '\0');
    for (int i = 0; i < 4; ++i)
        be[i] = char((crc >> (24 - 8 * i)) & 0xFF);
    return QString::fromLatin1(be.toBase64());
}

QJsonObject Metadata(const QString &bucket, const QString &name, const TObject &o)
{
    QJsonObject m;
    m.insert(QStringLiteral("name"), name);
    m.insert(QStringLiteral("bucket"), bucket);
    m.insert(QStringLiteral("generation"), QString::number(o.Generation));
    m.insert(QStringLiteral("metageneration"), QStringLiteral("1"));
    m.insert(QStringLiteral("contentType"), o.ContentType);
    m.insert(QStringLiteral("timeCreated"), Rfc3339(o.Created));
    m.insert(QStringLiteral("updated"), Rfc3339(o.Updated));
    m.insert(QStringLiteral("storageClass"), QStringLiteral("STANDARD"));
    m.insert(QStringLiteral("size"), QString::number(o.Content.size()));
    m.insert(QStringLiteral("md5Hash"),
             QString::fromLatin1(QCryptographicHash::hash(o.Content, QCryptographicHash::Md5).toBase64()));
    m.insert(QStringLiteral("contentEncoding"), QStringLiteral("identity"));
    // Only the part after the last slash is given: "a/b/c.db" yields "c.db". Without a slash
    // lastIndexOf returns -1, so mid(0) keeps the whole name.
    m.insert(QStringLiteral("contentDisposition"),
             QStringLiteral("inline; filename*=utf-8''") + name.mid(name.lastIndexOf(QLatin1Char('/')) + 1));
    m.insert(QStringLiteral("crc32c"), Crc32c(o.Content));
    // The generation goes into the hash, so uploading the same bytes again still changes the etag.
    // A SHA-1 of 20 bytes takes 28 Base64 characters, the last one padding, which left(27) cuts
    // off.
    m.insert(QStringLiteral("etag"), QString::fromLatin1(QCryptographicHash::hash(
                                                              QByteArray::number(o.Generation) + o.Content,
                                                              QCryptographicHash::Sha1)
                                                              .toBase64()
                                                              .left(27)));
    m.insert(QStringLiteral("downloadTokens"), o.Token);
    return m;
}

TScriptedReply JsonReply(int status, const QJsonObject &obj)
{
    return TScriptedReply::Json(status, QJsonDocument(obj).toJson(QJsonDocument::Compact));
}

TScriptedReply Error(int status, const QString &message)
{
    QJsonObject err;
    err.insert(QStringLiteral("code"), status);
    err.insert(QStringLiteral("message"), message);
    QJsonObject body;
    body.insert(QStringLiteral("error"), err);
    return JsonReply(status, body);
}

// Query of a form-encoded request target: name -> value.
std::map<QString, QString> ParseQuery(const QByteArray &query)
{
    std::map<QString, QString> out;
    for (const QByteArray &pair : query.split('&')) {
        if (pair.isEmpty())
            continue;
        // Only the first "=" separates, so "token=a=b" gives the value "a=b". A name without "="
        // is kept with an empty value, and a repeated name keeps its last value.
        const int eq = pair.indexOf('=');
        // Plus signs become spaces before percent decoding, so an encoded plus survives: "a+b%2Bc"
        // becomes "a b+c".
        auto decode = [](QByteArray s) { return QUrl::fromPercentEncoding(s.replace('+', ' ')); };
        out[decode(eq < 0 ? pair : pair.left(eq))] = eq < 0 ? QString() : decode(pair.mid(eq + 1));
    }
    return out;
}

} // namespace

// Lock guards every other field. It is not recursive, so the helpers called from Handle must not
// take it themselves.
struct TStorageTestServer::TState {
    mutable std::mutex Lock;
    // The map is sorted by bucket and then name, which gives listings a stable name order.
    std::map<TKey, TObject> Objects;
    std::map<QString, QByteArray> SiteFiles;
    QStringList Tokens;
    std::deque<TFault> Faults;
    // One counter serves all buckets and is raised before use, so the first object gets
    // 1734500000000001 and a number is not reused after a delete.
    qint64 NextGeneration = 1734500000000000;

    // Caller holds Lock.
    TObject &Put(const QString &bucket, const QString &name, const QByteArray &content, const QString &type)
    {
        // Creates the entry when it is missing. Public is left alone here, so an upload over a
        // public object keeps it public. The returned reference may be used only while Lock is
        // held, since a delete could remove the entry afterwards.
        TObject &o = Objects[{bucket, name}];
        const QDateTime now = QDateTime::currentDateTimeUtc();
        if (!o.Created.isValid())
            o.Created = now;
        o.Updated = now;
        o.Content = content;
        o.ContentType = type;
        o.Generation = ++NextGeneration;
        // A fresh token on each write means that a download token read before a replacement no
        // longer opens the object.
        o.Token = QUuid::createUuid().toString(QUuid::WithoutBraces);
        return o;
    }

    // Caller holds Lock. The first queued fault that applies to this request, taken off the queue.
    bool TakeFault(bool content, TFault &fault)
    {
        // A cut waiting at the front does not hold up the faults behind it. With CutDownload and
        // ServerError queued, a metadata request takes ServerError, and CutDownload stays for the
        // next content request.
        for (auto it = Faults.begin(); it != Faults.end(); ++it)
            if (*it != CutDownload || content) {
                fault = *it;
                Faults.erase(it);
                return true;
            }
        return false;
    }

    // 0: accepted; else the status of the refusal.
    int CheckBearer(const TRecordedRequest &r) const
    {
        // A missing header gives 403 and an unusable one 401, so a client can tell "not signed in"
        // from "token refused". The 7 skipped below is the length of "Bearer ".
        const QByteArray auth = r.Header("Authorization");
        if (auth.isEmpty())
            return 403;
        if (!auth.startsWith("Bearer ") || !Tokens.contains(QString::fromUtf8(auth.mid(7))))
            return 401;
        return 0;
    }

    TScriptedReply Refused(int status) const
    {
        return status == 401 ? Error(401, QStringLiteral("Invalid Credentials"))
                             : Error(403, QStringLiteral("Permission denied."));
    }

    TScriptedReply Content(const QByteArray &content, const QString &type, bool cut)
    {
        if (!cut) {
            TScriptedReply reply = TScriptedReply::Json(200, content);
            reply.ContentType = type.toUtf8();
            return reply;
        }
        // The declared length is that of the whole content, which lets the client notice the loss:
        // for 9 bytes it reads Content-Length 9 and receives 4. The stream is filled and closed
        // before it is handed over, so nothing needs to feed it later.
        auto stream = std::make_shared<TScriptedStream>();
        stream->Send(content.left(content.size() / 2));
        stream->Close();
        TScriptedReply reply = TScriptedReply::Streamed(stream, 200, type.toUtf8());
        reply.Headers.append({"Content-Length", QByteArray::number(content.size())});
        return reply;
    }

    TScriptedReply Handle(const TRecordedRequest &r)
    {
        std::lock_guard<std::mutex> guard(Lock);
        const QByteArray path = r.Path();
        const std::map<QString, QString> query = ParseQuery(r.Query());
        const bool storage = path.startsWith("/v0/b/");
        // Any "alt" parameter counts as a content request, whatever its value; outside storage
        // every request does.
        const bool content = !storage || query.count(QStringLiteral("alt"));
        bool cut = false;
        TFault fault = ServerError;
        // Faults come before the access check and before any change, so a failed upload or delete
        // leaves the objects as they were. A fault is used up even if the request would have been
        // refused anyway.
        if (TakeFault(content, fault)) {
            switch (fault) {
            case Unauthorized:
                return Refused(401);
            case ServerError:
                return Error(500, QStringLiteral("Internal Server Error"));
            case Drop:
                return TScriptedReply::Dropped();
            case Stall:
                return TScriptedReply::Stalled();
            case CutDownload:
                cut = true; // below, where the content is sent
                break;
            }
        }
        if (!storage) {
            // The path is decoded before the lookup, so "/a%20b" finds the file stored as "/a b".
            // The query plays no part.
            const auto it = SiteFiles.find(QUrl::fromPercentEncoding(path));
            if (r.Method != "GET" || it == SiteFiles.end())
                return TScriptedReply::Json(404, "Not Found");
            return Content(it->second, QStringLiteral("application/octet-stream"), cut);
        }
        // "/v0/b/<bucket>/o" or "/v0/b/<bucket>/o/<name>"
        const QList<QByteArray> parts = path.mid(6).split('/');
        // The path is split before decoding, so slashes inside a name must arrive encoded:
        // "/v0/b/bk/o/a%2Fb" gives "bk", "o" and "a%2Fb". A raw slash in the name makes a fourth
        // part and is refused.
        if (parts.size() < 2 || parts.size() > 3 || parts[1] != "o")
            return Error(400, QStringLiteral("Invalid HTTP method/URL pair."));
        const QString bucket = QUrl::fromPercentEncoding(parts[0]);
        if (parts.size() == 2 || parts[2].isEmpty()) {
            // Uploading and listing always need a bearer token; public objects and download tokens
            // make no exception here.
            if (const int refused = CheckBearer(r))
                return Refused(refused);
            if (r.Method == "POST") {
                const auto name = query.find(QStringLiteral("name"));
                const auto type = query.find(QStringLiteral("uploadType"));
                if (name == query.end() || name->second.isEmpty() || type == query.end() ||
                    type->second != QLatin1String("media"))
                    return Error(400, QStringLiteral("Invalid request."));
                const QString contentType = QString::fromUtf8(r.Header("Content-Type"));
                TObject &o = Put(bucket, name->second, r.Body,
                                 contentType.isEmpty() ? QStringLiteral("application/octet-stream") : contentType);
                return JsonReply(200, Metadata(bucket, name->second, o));
            }
            if (r.Method == "GET") {
                const auto prefix = query.find(QStringLiteral("prefix"));
                QJsonArray items;
                for (const auto &entry : Objects)
                    if (entry.first.first == bucket &&
                        (prefix == query.end() || entry.first.second.startsWith(prefix->second))) {
                        QJsonObject item;
                        item.insert(QStringLiteral("name"), entry.first.second);
                        item.insert(QStringLiteral("bucket"), bucket);
                        items.append(item);
                    }
                QJsonObject body;
                // Names are listed flat, slashes included, so there are no folder prefixes to
                // report.
                body.insert(QStringLiteral("prefixes"), QJsonArray());
                body.insert(QStringLiteral("items"), items);
                return JsonReply(200, body);
            }
            return Error(400, QStringLiteral("Invalid HTTP method/URL pair."));
        }
        const QString name = QUrl::fromPercentEncoding(parts[2]);
        const auto it = Objects.find({bucket, name});
        const bool isPublic = it != Objects.end() && it->second.Public;
        const auto token = query.find(QStringLiteral("token"));
        const bool tokenOk = it != Objects.end() && token != query.end() && token->second == it->second.Token;
        // A download token opens only the content by GET; metadata and DELETE still need the
        // bearer token unless the object is public.
        if (!(isPublic || (content && r.Method == "GET" && tokenOk)))
            if (const int refused = CheckBearer(r))
                return Refused(refused);
        // Checked after access, so a caller without a valid token gets 401 or 403 for a missing
        // object too, not 404.
        if (it == Objects.end())
            return Error(404, QStringLiteral("Not Found."));
        if (r.Method == "DELETE") {
            // Erasing also forgets Created and Public: a later upload under this name starts as a
            // new, private object.
            Objects.erase(it);
            TScriptedReply reply = TScriptedReply::Json(204, QByteArray(), "No Content");
            reply.ContentType.clear();
            return reply;
        }
        if (r.Method != "GET")
            return Error(400, QStringLiteral("Invalid HTTP method/URL pair."));
        if (content)
            return Content(it->second.Content, it->second.ContentType, cut);
        return JsonReply(200, Metadata(bucket, name, it->second));
    }
};

TStorageTestServer::TStorageTestServer() : fState(std::make_shared<TState>())
{
    // The handler holds the state weakly because fState is destroyed before fServer, whose thread
    // may still deliver a request. While a request is handled, the locked pointer keeps the state
    // alive; once it is gone, the connection is dropped.
    std::weak_ptr<TState> state = fState;
    fServer.SetHandler([state](const TRecordedRequest &r) {
        if (auto s = state.lock())
            return s->Handle(r);
        return TScriptedReply::Dropped();
    });
}

TStorageTestServer::~TStorageTestServer() { fServer.SetHandler(nullptr); }

QString TStorageTestServer::BaseUrl() const { return fServer.BaseUrl(); }

// Replaces the whole list, so a token left out is refused from the next request on.
void TStorageTestServer::SetAcceptedTokens(const QStringList &Tokens)
{
    std::lock_guard<std::mutex> guard(fState->Lock);
    fState->Tokens = Tokens;
}

// Public is set on every call, so replacing a public object without passing the flag makes it
// private, unlike an upload by POST.
void TStorageTestServer::PutObject(const QString &Bucket, const QString &Name, const QByteArray &Content,
                                   const QString &ContentType, bool Public)
{
    std::lock_guard<std::mutex> guard(fState->Lock);
    fState->Put(Bucket, Name, Content, ContentType).Public = Public;
}

void TStorageTestServer::SetPublic(const QString &Bucket, const QString &Name, bool Public)
{
    std::lock_guard<std::mutex> guard(fState->Lock);
    // Uses find rather than operator[], so an unknown name is ignored and no empty object appears.
    const auto it = fState->Objects.find({Bucket, Name});
    if (it != fState->Objects.end())
        it->second.Public = Public;
}

bool TStorageTestServer::HasObject(const QString &Bucket, const QString &Name) const
{
    std::lock_guard<std::mutex> guard(fState->Lock);
    return fState->Objects.count({Bucket, Name}) > 0;
}

// A missing object and an empty one both give an empty array; HasObject tells them apart.
QByteArray TStorageTestServer::Content(const QString &Bucket, const QString &Name) const
{
    std::lock_guard<std::mutex> guard(fState->Lock);
    const auto it = fState->Objects.find({Bucket, Name});
    return it == fState->Objects.end() ? QByteArray() : it->second.Content;
}

QString TStorageTestServer::ContentType(const QString &Bucket, const QString &Name) const
{
    std::lock_guard<std::mutex> guard(fState->Lock);
    const auto it = fState->Objects.find({Bucket, Name});
    return it == fState->Objects.end() ? QString() : it->second.ContentType;
}

QString TStorageTestServer::DownloadToken(const QString &Bucket, const QString &Name) const
{
    std::lock_guard<std::mutex> guard(fState->Lock);
    const auto it = fState->Objects.find({Bucket, Name});
    return it == fState->Objects.end() ? QString() : it->second.Token;
}

QStringList TStorageTestServer::ObjectNames(const QString &Bucket) const
{
    std::lock_guard<std::mutex> guard(fState->Lock);
    QStringList names;
    for (const auto &entry : fState->Objects)
        if (entry.first.first == Bucket)
            names << entry.first.second;
    return names;
}

// The path is matched exactly against the decoded request path, so give it unencoded and with its
// leading slash.
void TStorageTestServer::PutSiteFile(const QString &Path, const QByteArray &Content)
{
    std::lock_guard<std::mutex> guard(fState->Lock);
    fState->SiteFiles[Path] = Content;
}

// Faults are added behind those already queued: Drop twice and then Stall once makes the third
// request stall. A count of zero or less adds nothing.
void TStorageTestServer::InjectFault(TFault Fault, int Times)
{
    std::lock_guard<std::mutex> guard(fState->Lock);
    for (int i = 0; i < Times; ++i)
        fState->Faults.push_back(Fault);
}

void TStorageTestServer::ClearFaults()
{
    std::lock_guard<std::mutex> guard(fState->Lock);
    fState->Faults.clear();
}

} // namespace TestSupport
