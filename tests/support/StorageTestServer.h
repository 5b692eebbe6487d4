#pragma once
// An in-process stand-in for the object storage service and the vendor's update site, on the
// scripted server's plumbing (127.0.0.1, a thread of its own, every request recorded).
//
// Storage, under "/v0/b/<bucket>/o" as the service speaks it:
// - POST "?uploadType=media&name=<name>": the body becomes the object (a new generation and
//   download token each time); the answer is the object's metadata;
// - GET "/<encoded name>": the metadata; with "?alt=media" the content;
// - DELETE "/<encoded name>": 204 without a body;
// - GET "?prefix=<p>": {"items": [{"name", "bucket"}, ...]} of the names that start with p.
// Metadata as the service gives it: "size", "generation" and "metageneration" as strings,
// "md5Hash" and "crc32c" in Base64, "downloadTokens", "timeCreated", "updated", ...; errors as
// {"error": {"code": ..., "message": ...}} (404 "Not Found.", 403 "Permission denied.", 401
// "Invalid Credentials"). Every request needs "Authorization: Bearer <an accepted token>", except
// for objects a test marks public and for content fetched with the object's download token.
//
// The update site: every other GET path serves a file the test put there (no token needed).
//
// Faults: a test queues them; each hits the next request it applies to, once.
#include "tests/support/ScriptedServer.h"

#include <QStringList>

#include <memory>

namespace TestSupport {

class TStorageTestServer {
public:
    enum TFault {
        Unauthorized, // 401 "Invalid Credentials" (a refused token), whatever the token
        ServerError,  // 500
        Drop,         // the connection is closed without an answer
        Stall,        // the answer never comes
        CutDownload   // applies to content only: the status and the full length are sent, then
                      // half the content, then the connection closes
    };

    TStorageTestServer();
    ~TStorageTestServer();

    // "http://127.0.0.1:PORT": the storage host and the update site.
    QString BaseUrl() const;
    TScriptedServer &Scripted() { return fServer; }
    QList<TRecordedRequest> Requests() const { return fServer.Requests(); }

    // Bearer tokens taken as signed in (none at first).
    void SetAcceptedTokens(const QStringList &Tokens);

    // Puts or replaces an object as an upload would.
    void PutObject(const QString &Bucket, const QString &Name, const QByteArray &Content,
                   const QString &ContentType = QStringLiteral("application/octet-stream"), bool Public = false);
    void SetPublic(const QString &Bucket, const QString &Name, bool Public);
    bool HasObject(const QString &Bucket, const QString &Name) const;
    QByteArray Content(const QString &Bucket, const QString &Name) const;
    QString ContentType(const QString &Bucket, const QString &Name) const;
    QString DownloadToken(const QString &Bucket, const QString &Name) const;
    QStringList ObjectNames(const QString &Bucket) const;

    // A file of the update site, at an absolute path such as "/Download/Horalog.json".
    void PutSiteFile(const QString &Path, const QByteArray &Content);

    // The fault hits the next Times requests it applies to. (The network layer may send a request
    // again on its own after a dropped connection: a test that wants a drop to stick gives it
    // more than one.)
    void InjectFault(TFault Fault, int Times = 1);
    void ClearFaults();

    struct TState;

private:
    TScriptedServer fServer;
    std::shared_ptr<TState> fState;
};

} // namespace TestSupport
