// The object storage client against the in-process storage server: what goes over the wire,
// how metadata is read, how failures reach the error callbacks, that a cut download never
// succeeds, the object dictionary and the download cache.
#include "tests/cloud/client/CloudTestSupport.h"
#include "cloud/client/NetTransfer.h"
#include "cloud/client/Storage.h"
#include "tests/cloud/client/FirestoreTestUtil.h"
#include "tests/support/StorageTestServer.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

using namespace CloudTest;
using TestSupport::TStorageTestServer;
using TestSupport::WaitUntil;

namespace {

const QString Bucket = QStringLiteral("horalog-test.appspot.com");
// The slashes matter: they must be encoded in requests, and they separate Path() from the short
// object name.
const QString BackupName = QStringLiteral("dbBackups/-A/ID.hldb");

// Neighbouring bytes differ by 7, wrapping at 256, so the pattern repeats only after 256 bytes and
// most cuts or shifts show up in a comparison. With the seed 'x' (120) it begins 120, 127, 134.
// Different seeds give tests contents that can be told apart.
QByteArray Bytes(int Size, char Seed)
{
    QByteArray b(Size, '\0');
    for (int i = 0; i < Size; ++i)
        b[i] = char(Seed + i * 7);
    return b;
}

// The metadata carries the digest in Base64, whereas cache file names use hexadecimal digits.
QString Md5Base64(const QByteArray &Content)
{
    return QString::fromLatin1(QCryptographicHash::hash(Content, QCryptographicHash::Md5).toBase64());
}

// What one asynchronous call delivered.
struct TOutcome {
    // Counters and not flags, so that a callback that has fired twice by the time of the check
    // reads 2 where 1 is expected.
    int Successes = 0;
    int Errors = 0;
    QString ErrorName;
    QString ErrorMsg;
    IStorageObjectPtr Obj;
    bool Done() const { return Successes + Errors > 0; }

    // The callback holds a pointer to this object, so the outcome must neither move nor go out of
    // scope before the call has delivered.
    TOnStorage OnStorage()
    {
        return [this](IStorageObjectPtr o) {
            ++Successes;
            Obj = o;
        };
    }
    TOnStorageError OnError()
    {
        return [this](const TObjectName &name, const QString &msg) {
            ++Errors;
            ErrorName = name;
            ErrorMsg = msg;
        };
    }
};

// Runs a signed-in client against its own storage server. Tests put objects on the server
// directly, act through Storage, then look at the outcome, at the recorded requests, or at both.
class StorageTest : public CloudFixture {
protected:
    void SetUp() override
    {
        CloudFixture::SetUp();
        TFirebaseServices::SetBaseAddress(TFirebaseServices::svcStorage, Server2.BaseUrl());
        // Two tokens are accepted because a refresh changes the one in use: requests start with
        // TOKEN-1 and carry TOKEN-2 after a refused token has been renewed.
        Server2.SetAcceptedTokens({QStringLiteral("TOKEN-1"), QStringLiteral("TOKEN-2")});
        SignIn();
        Storage = TFirebaseStorage::Create(QStringLiteral("gs://") + Bucket + QStringLiteral("/"), Auth);
    }

    // Waits for the outcome; fails the test when nothing came.
    static void Wait(TOutcome &o) { ASSERT_TRUE(WaitUntil([&] { return o.Done(); })); }

    // Returns null when the lookup failed. The failure is recorded here but does not end the
    // calling test, so a caller that could crash on null has to check for it.
    IStorageObjectPtr GetObject(const QString &Name)
    {
        TOutcome o;
        Storage->Get(Name, o.OnStorage(), o.OnError());
        [&] { Wait(o); }();
        EXPECT_EQ(o.ErrorMsg, QString());
        return o.Obj;
    }

    // Downloads asynchronously; returns the outcome.
    TOutcome Download(const IStorageObjectPtr &Obj, QBuffer &Into)
    {
        // Returned only after the wait, because both callbacks refer to this local. A failure is
        // therefore an ordinary result for the caller to check, unlike in GetObject.
        TOutcome o;
        Obj->DownloadToStream(&Into, TOnDownload([&o](IStorageObjectPtr d) { ++o.Successes; o.Obj = d; }),
                              TOnDownloadError([&o](IStorageObjectPtr, const QString &msg) {
                                  ++o.Errors;
                                  o.ErrorMsg = msg;
                              }));
        [&] { Wait(o); }();
        return o;
    }

    // Only content requests carry alt=media. Metadata lookups, which the cache tests make as well,
    // are left out of the count, so it shows whether a download used the network.
    int ContentRequests() const
    {
        int n = 0;
        for (const auto &r : Server2.Requests())
            n += r.Query().contains("alt=media");
        return n;
    }

    // Declared before Storage, so the fixture lets go of the client before the server is
    // destroyed.
    TStorageTestServer Server2;
    std::shared_ptr<TFirebaseStorage> Storage;
};

} // namespace

TEST(FirebaseStorage, BucketIsUsedBareWithoutSchemeAndSlash)
{
    // The last row shows that all trailing slashes go, not just one.
    const std::pair<QString, QString> cases[] = {
        {"gs://b/", "b"},
        {"gs://horalog.appspot.com", "horalog.appspot.com"},
        {"horalog.appspot.com", "horalog.appspot.com"},
        {"gs://b//", "b"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(TFirebaseStorage::BareBucketName(c.first), c.second) << c.first.toStdString();
        // A client can be created without authentication, so null is a valid second argument.
        EXPECT_EQ(TFirebaseStorage::Create(c.first, nullptr)->BucketName(), c.second);
    }
}

TEST_F(StorageTest, UploadLookupDownloadAndDeleteSpeakTheServicesPaths)
{
    const QByteArray content = Bytes(3000, 'x');
    // The upload reads from this buffer while it runs, so the buffer has to be open and must live
    // until the wait is over.
    QBuffer upload;
    upload.setData(content);
    upload.open(QIODevice::ReadOnly);
    TOutcome up;
    Storage->UploadFromStream(&upload, BackupName, QStringLiteral("application/zip"), up.OnStorage(), up.OnError());
    Wait(up);
    ASSERT_EQ(up.Successes, 1) << up.ErrorMsg.toStdString();
    EXPECT_EQ(Server2.Content(Bucket, BackupName), content);
    EXPECT_EQ(Server2.ContentType(Bucket, BackupName), "application/zip");

    // The upload is the first request this server has recorded, so the sign-in from SetUp did not
    // go to it. The object name travels in the query here, while lookup and delete put it in the
    // path.
    const auto post = Server2.Requests().at(0);
    EXPECT_EQ(post.Method, "POST");
    EXPECT_EQ(post.Path(), "/v0/b/horalog-test.appspot.com/o");
    EXPECT_TRUE(post.Query().contains("uploadType=media"));
    EXPECT_TRUE(post.Query().contains("name=dbBackups%2F-A%2FID.hldb"));
    EXPECT_EQ(post.Header("Authorization"), "Bearer TOKEN-1");

    // The name is one path segment, its "/" encoded.
    const IStorageObjectPtr obj = GetObject(BackupName);
    ASSERT_TRUE(obj);
    // Index 1 also proves that nothing else was sent between the upload and the lookup.
    const auto get = Server2.Requests().at(1);
    EXPECT_EQ(get.Target, "/v0/b/horalog-test.appspot.com/o/dbBackups%2F-A%2FID.hldb");
    EXPECT_EQ(get.Header("Authorization"), "Bearer TOKEN-1");

    // The metadata as the service writes it: numbers as strings, the digest in Base64.
    EXPECT_EQ(obj->ObjectName(), BackupName);
    // For dbBackups/-A/ID.hldb the text after the last slash is the short name, the text before it
    // the path, and "-A" the last element of that path.
    EXPECT_EQ(obj->ObjectName(false), "ID.hldb");
    EXPECT_EQ(obj->Path(), "dbBackups/-A");
    EXPECT_EQ(obj->LastPathElement(), "-A");
    EXPECT_EQ(obj->Size(), 3000);
    EXPECT_EQ(obj->Bucket(), Bucket);
    EXPECT_EQ(obj->ContentType(), "application/zip");
    EXPECT_EQ(obj->MD5HashCode(), Md5Base64(content));
    EXPECT_EQ(obj->DownloadToken(), Server2.DownloadToken(Bucket, BackupName));
    // The server chooses the generation, so only its sign is checked. The metadata generation of a
    // newly stored object is exactly 1.
    EXPECT_GT(obj->generation(), 0);
    EXPECT_EQ(obj->metaGeneration(), 1);
    EXPECT_EQ(obj->storageClass(), "STANDARD");
    EXPECT_FALSE(obj->etag().isEmpty());
    // Ten minutes of tolerance, so that the check does not depend on how quickly the test runs.
    EXPECT_LE(qAbs(obj->createTime(tzUTC).secsTo(QDateTime::currentDateTimeUtc())), 600);
    EXPECT_EQ(obj->createTime(tzUTC).timeSpec(), Qt::UTC);
    EXPECT_EQ(obj->updateTime(tzLocalTime), obj->updateTime(tzUTC).toLocalTime());
    // The cache file is named after the object's name and not its content. New content for the
    // same object thus maps to the same file and replaces it, which the cache test relies on.
    EXPECT_EQ(obj->CacheFileName(),
              QString::fromLatin1(QCryptographicHash::hash(BackupName.toUtf8(), QCryptographicHash::Md5).toHex()));
    // The address carries the object's own download token, not the bearer token of the signed-in
    // user. This makes it something that must not appear in error messages.
    EXPECT_EQ(obj->DownloadUrl(), Server2.BaseUrl() + "/v0/b/horalog-test.appspot.com/o/dbBackups%2F-A%2FID.hldb"
                                                      "?alt=media&token=" + obj->DownloadToken());

    QBuffer down;
    down.open(QIODevice::WriteOnly);
    const TOutcome d = Download(obj, down);
    EXPECT_EQ(d.Successes, 1) << d.ErrorMsg.toStdString();
    EXPECT_EQ(d.Obj, obj);
    EXPECT_EQ(down.data(), content);

    // Delete: the callback first, then the object leaves the dictionary (which holds the first
    // object seen under the name, the upload's).
    ASSERT_EQ(Storage->GetObjectFromCache(BackupName), up.Obj);
    int deleted = 0;
    // Recorded inside the callback because the state is gone afterwards: a callback may still look
    // the object up, but code running after it finds nothing.
    bool inDictionaryDuringCallback = false;
    TOutcome del;
    Storage->Delete(
        BackupName,
        [&](const TObjectName &name) {
            EXPECT_EQ(name, BackupName);
            inDictionaryDuringCallback = Storage->GetObjectFromCache(BackupName) != nullptr;
            ++deleted;
        },
        del.OnError());
    // The success callback of Delete counts in its own variable, so del.Done() would notice errors
    // only and the wait has to add the two up.
    ASSERT_TRUE(WaitUntil([&] { return deleted + del.Errors > 0; }));
    EXPECT_EQ(deleted, 1) << del.ErrorMsg.toStdString();
    EXPECT_TRUE(inDictionaryDuringCallback);
    EXPECT_EQ(Storage->GetObjectFromCache(BackupName), nullptr);
    EXPECT_FALSE(Server2.HasObject(Bucket, BackupName));
    EXPECT_EQ(Server2.Requests().last().Method, "DELETE");
    ExpectNoSecrets();
}

TEST_F(StorageTest, BlockingTwinsDoTheSameAndRaise)
{
    const QByteArray content = Bytes(500, 'a');
    QBuffer upload;
    upload.setData(content);
    upload.open(QIODevice::ReadOnly);
    const IStorageObjectPtr up = Storage->UploadSynchronousFromStream(&upload, BackupName, "application/zip");
    EXPECT_EQ(up->Size(), 500);
    QBuffer down;
    down.open(QIODevice::WriteOnly);
    // This makes a lookup of its own and returns a new object for the answer, although the upload
    // has already left one in the dictionary.
    const IStorageObjectPtr got = Storage->GetAndDownloadSynchronous(BackupName, &down);
    EXPECT_EQ(down.data(), content);
    // The first object seen under a name stays in the dictionary.
    EXPECT_EQ(Storage->GetObjectFromCache(BackupName), up);
    EXPECT_NE(got, up);

    Storage->DeleteSynchronous(BackupName);
    EXPECT_FALSE(Server2.HasObject(Bucket, BackupName));
    EXPECT_EQ(Storage->GetObjectFromCache(BackupName), nullptr);
    // The texts differ between the forms. A blocking delete reports "Delete failed: " with the
    // status text, while the blocking lookup and the asynchronous delete report the service's own
    // message, "Not Found." with a full stop. Code that compares these texts must allow for that.
    EXPECT_EQ(MessageOf<EStorageObject>([&] { Storage->DeleteSynchronous(BackupName); }), "Delete failed: Not Found");
    EXPECT_EQ(MessageOf<EStorageObject>([&] { Storage->GetSynchronous(BackupName); }), "Not Found.");
    // A content address whose token is no longer valid is refused.
    Server2.SetAcceptedTokens({});
    EXPECT_EQ(MessageOf<EStorageObject>([&] { got->DownloadToStreamSynchronous(&down); }),
              "Download failed: Forbidden");
}

TEST_F(StorageTest, RefusalsReachTheErrorCallbackWithTheServicesText)
{
    // The last argument makes the object readable without a token. private/x is stored without it,
    // which gives the table its two kinds of object.
    Server2.PutObject(Bucket, "public/installer.sh", "echo 1", "text/plain", true);
    Server2.PutObject(Bucket, "private/x", "x");
    const auto anonymous = TFirebaseStorage::Create(Bucket, nullptr);
    struct TCase {
        const char *Name;
        std::shared_ptr<TFirebaseStorage> Client;
        QString Object;
        QString Error; // empty: success
    };
    // Access is tried both ways: the same private object fails for the client without
    // authentication and succeeds for the signed-in one, so the refusal comes from the missing
    // token and not from the object.
    const TCase cases[] = {
        {"missing object", Storage, "dbBackups/-A/none.hldb", "Not Found."},
        {"private object without a token", anonymous, "private/x", "Permission denied."},
        {"public object without a token", anonymous, "public/installer.sh", ""},
        {"private object with a token", Storage, "private/x", ""},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        TOutcome o;
        c.Client->Get(c.Object, o.OnStorage(), o.OnError());
        Wait(o);
        EXPECT_EQ(o.Successes, c.Error.isEmpty() ? 1 : 0);
        EXPECT_EQ(o.ErrorMsg, c.Error);
        // The error callback receives the object name as the caller gave it, so one handler can
        // serve several lookups.
        if (!c.Error.isEmpty())
            EXPECT_EQ(o.ErrorName, c.Object);
    }

    // The request id form reports under the caller's id.
    QString errId, errMsg;
    Storage->Get(
        "nothing", "req-7", [](const TObjectName &, IStorageObjectPtr) { ADD_FAILURE() << "success"; },
        [&](const QString &id, const QString &msg) {
            errId = id;
            errMsg = msg;
        });
    ASSERT_TRUE(WaitUntil([&] { return !errId.isEmpty(); }));
    EXPECT_EQ(errId, "req-7");
    EXPECT_EQ(errMsg, "Not Found.");

    // A missing object's delete fails too; nothing leaves the server.
    TOutcome del;
    Storage->Delete("private/none", [](const TObjectName &) { ADD_FAILURE() << "deleted"; }, del.OnError());
    Wait(del);
    EXPECT_EQ(del.ErrorMsg, "Not Found.");
    // The object under the same prefix is still there, so the failed delete touched nothing else.
    EXPECT_TRUE(Server2.HasObject(Bucket, "private/x"));
}

TEST_F(StorageTest, MissingMetadataFieldsAreNamed)
{
    // Built from text without any server, so single fields can be left out. The size is a string,
    // as the service writes it, and has to come out as the number 12.
    TJSON meta = TJSON::parse(R"({"name":"a/b","bucket":"b","md5Hash":"x","size":"12"})");
    // An object refers to its storage weakly and so does not keep it alive. The empty reference
    // used here stands for a storage that has gone.
    const auto obj = std::make_shared<TStorageObject>(std::weak_ptr<TFirebaseStorage>(), meta);
    EXPECT_EQ(obj->Size(), 12);
    // Creating an object from incomplete metadata succeeds. The gap shows only when an accessor
    // needs the field, and the exception then names it, so every accessor call can raise.
    meta.erase("size");
    const auto noSize = std::make_shared<TStorageObject>(std::weak_ptr<TFirebaseStorage>(), meta);
    EXPECT_EQ(MessageOf<EStorageObject>([&] { noSize->Size(); }), "JSON field size missing");
    EXPECT_EQ(MessageOf<EStorageObject>([&] { noSize->DownloadUrl(); }), "JSON field downloadTokens missing");
    EXPECT_EQ(MessageOf<EStorageObject>([&] { noSize->createTime(); }), "JSON field timeCreated missing");
    EXPECT_EQ(MessageOf<EStorageObject>([&] { noSize->generation(); }), "JSON field generation missing");
    // Without its storage an object cannot download.
    QBuffer b;
    // Raised directly from the call even though this is the asynchronous form: with no storage
    // there is nothing to start, and the error callback is not used.
    EXPECT_EQ(MessageOf<EStorageObject>([&] { noSize->DownloadToStream(&b, TOnDownload(), TOnDownloadError()); }),
              "Storage reference missing");
}

TEST_F(StorageTest, FaultsOfTheServiceEndInTheErrorCallbackOrARetry)
{
    // Shortened so that the case without an answer ends in a timeout after a second and a half.
    TFirebaseServices::SetTransferTimeoutMs(1500);
    Server2.PutObject(Bucket, BackupName, Bytes(100, 'q'));
    struct TCase {
        const char *Name;
        TStorageTestServer::TFault Fault;
        bool Succeeds;
    };
    const TCase cases[] = {
        {"token refused once: refreshed and sent again", TStorageTestServer::Unauthorized, true},
        {"server error", TStorageTestServer::ServerError, false},
        {"connection dropped", TStorageTestServer::Drop, false},
        {"no answer", TStorageTestServer::Stall, false},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        // The server keeps its record across the cases, so requests are counted from here. A
        // refused token must cost exactly two: the refused request and its repeat.
        const int before = Server2.Requests().size();
        // A dropped connection is injected five times so that a repeated attempt cannot turn the
        // case into a success. The other faults are needed once. ClearFaults below removes what
        // was not used, which would otherwise hit the next case.
        Server2.InjectFault(c.Fault, c.Fault == TStorageTestServer::Drop ? 5 : 1);
        TOutcome o;
        Storage->Get(BackupName, o.OnStorage(), o.OnError());
        Wait(o);
        Server2.ClearFaults();
        EXPECT_EQ(o.Successes, c.Succeeds ? 1 : 0) << o.ErrorMsg.toStdString();
        EXPECT_EQ(o.Errors, c.Succeeds ? 0 : 1);
        if (c.Fault == TStorageTestServer::Unauthorized) {
            EXPECT_EQ(Server2.Requests().size(), before + 2);
            // The repeat has to carry the renewed token. Sending TOKEN-1 again would mean the
            // refresh had no effect.
            EXPECT_EQ(Server2.Requests().last().Header("Authorization"), "Bearer TOKEN-2");
        }
        if (c.Fault == TStorageTestServer::ServerError)
            EXPECT_EQ(o.ErrorMsg, "Internal Server Error");
    }
    ExpectNoSecrets();
}

TEST_F(StorageTest, ACutDownloadNeverSucceeds)
{
    const QByteArray content = Bytes(200000, 'c');
    Server2.PutObject(Bucket, BackupName, content);
    const IStorageObjectPtr obj = GetObject(BackupName);
    ASSERT_TRUE(obj);

    // The fault is injected anew before each of the three ways to download, since each of them has
    // to meet it.
    Server2.InjectFault(TStorageTestServer::CutDownload);
    QBuffer down;
    down.open(QIODevice::WriteOnly);
    TOutcome o = Download(obj, down);
    EXPECT_EQ(o.Successes, 0);
    EXPECT_EQ(o.Errors, 1);
    EXPECT_TRUE(o.ErrorMsg.startsWith("Download incomplete")) << o.ErrorMsg.toStdString();
    // The download address contains the token, so an error text that quoted the address would give
    // it away.
    EXPECT_FALSE(o.ErrorMsg.contains(obj->DownloadToken()));
    // Nothing of the part that did arrive is written, so a caller never holds half a file. It also
    // lets the same buffer serve all the attempts in this test.
    EXPECT_TRUE(down.data().isEmpty());

    Server2.InjectFault(TStorageTestServer::CutDownload);
    // MessageOf yields "<no exception>" when nothing was raised, so this demands an exception but
    // leaves its text open.
    EXPECT_NE(MessageOf<EStorageObject>([&] { obj->DownloadToStreamSynchronous(&down); }), "<no exception>");
    EXPECT_TRUE(down.data().isEmpty());

    // GetAndDownload: the lookup is whole, the content cut; the caller hears of the failure only.
    Server2.InjectFault(TStorageTestServer::CutDownload);
    TOutcome g;
    Storage->GetAndDownload(BackupName, &down, g.OnStorage(), g.OnError());
    Wait(g);
    EXPECT_EQ(g.Successes, 0);
    EXPECT_EQ(g.ErrorName, BackupName);
    EXPECT_TRUE(down.data().isEmpty());

    // An answer without a length that ends early is caught by the object's size.
    Server2.Scripted().SetHandler([&](const TestSupport::TRecordedRequest &) {
        auto stream = std::make_shared<TestSupport::TScriptedStream>();
        stream->Send(content.left(1000));
        stream->Close();
        return TestSupport::TScriptedReply::Streamed(stream, 200, "application/octet-stream");
    });
    o = Download(obj, down);
    EXPECT_EQ(o.Successes, 0);
    // 1000 is what arrived and 200000 the size in the object's metadata. With no length in the
    // answer, that size is the only thing to measure against.
    EXPECT_EQ(o.ErrorMsg, "Download incomplete: 1000 of 200000 bytes");
    EXPECT_TRUE(down.data().isEmpty());
}

TEST_F(StorageTest, TheUpdateSiteServesFilesAndAPlainDownloadOfACutOneFails)
{
    const QByteArray package = Bytes(50000, 'z');
    Server2.PutSiteFile("/Download/Horalog.zip", package);
    const QString url = Server2.BaseUrl() + "/Download/Horalog.zip";
    struct TCase {
        const char *Name;
        bool Cut;
    };
    // Each case downloads twice, asynchronously and blocking, each time into a fresh buffer so
    // that one attempt cannot hide what the other wrote.
    for (const TCase &c : {TCase{"whole", false}, TCase{"cut short", true}}) {
        SCOPED_TRACE(c.Name);
        if (c.Cut)
            Server2.InjectFault(TStorageTestServer::CutDownload);
        QBuffer into;
        into.open(QIODevice::WriteOnly);
        int ok = 0, failed = 0;
        QString msg;
        TFirebaseHelpers::SimpleDownload(
            url, &into, [&](const QString &) { ++ok; },
            [&](const QString &, const QString &m) {
                ++failed;
                msg = m;
            });
        ASSERT_TRUE(WaitUntil([&] { return ok + failed > 0; }));
        EXPECT_EQ(ok, c.Cut ? 0 : 1) << msg.toStdString();
        // A plain download has no metadata to compare with, yet a cut one must still leave the
        // stream empty.
        EXPECT_EQ(into.data(), c.Cut ? QByteArray() : package);
        QBuffer blocking;
        blocking.open(QIODevice::WriteOnly);
        // Injected a second time for the blocking attempt, as the asynchronous one above has
        // already met the first fault.
        if (c.Cut)
            Server2.InjectFault(TStorageTestServer::CutDownload);
        const std::string raised =
            MessageOf<EFirebaseResponse>([&] { TFirebaseHelpers::SimpleDownloadSynchronous(url, &blocking); });
        // Compares two truths: the whole file must give "<no exception>" and the cut one any other
        // text.
        EXPECT_EQ(raised == "<no exception>", !c.Cut) << raised;
    }
}

TEST_F(StorageTest, LookingUpTwiceKeepsTheFirstObject)
{
    Server2.PutObject(Bucket, BackupName, "one");
    const IStorageObjectPtr first = GetObject(BackupName);
    Server2.PutObject(Bucket, BackupName, "second");
    const IStorageObjectPtr second = GetObject(BackupName);
    ASSERT_TRUE(first && second);
    // The second lookup returns a new object describing the new content ("second" has 6 bytes),
    // while the dictionary keeps the one made for "one". For current metadata, use what the lookup
    // delivers and not GetObjectFromCache.
    EXPECT_EQ(second->Size(), 6);
    EXPECT_EQ(Storage->GetObjectFromCache(BackupName), first);
    EXPECT_EQ(Storage->GetObjectFromCache("unknown"), nullptr);
}

namespace {

// Backdates the file, because the cache removes files by age. A failed open ends only this helper,
// not the calling test.
void WriteAged(const QString &Path, int Size, int HoursAgo)
{
    QFile f(Path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(Bytes(Size, 'o'));
    // The time can be set only while the file is open.
    f.setFileTime(QDateTime::currentDateTimeUtc().addSecs(-3600 * HoursAgo), QFileDevice::FileModificationTime);
}

} // namespace

TEST_F(StorageTest, WithoutACacheEveryDownloadGoesToTheNetwork)
{
    Server2.PutObject(Bucket, BackupName, Bytes(100, 'n'));
    const IStorageObjectPtr obj = GetObject(BackupName);
    // The same object is downloaded twice. With no cache folder set up, knowing its MD5 saves
    // nothing, and both downloads reach the server.
    for (int i = 0; i < 2; ++i) {
        QBuffer b;
        b.open(QIODevice::WriteOnly);
        EXPECT_EQ(Download(obj, b).Successes, 1);
    }
    EXPECT_FALSE(Storage->IsCacheInUse());
    EXPECT_EQ(ContentRequests(), 2);
}

TEST_F(StorageTest, TheCacheServesKnownContentAndIsReducedBelowNinetyPercentOldestFirst)
{
    const QString folder = TestSupport::NewTempDir() + "/cache";
    QDir().mkpath(folder);
    // These files exist before the cache is set up, so that its scan has to find them: 100 + 100 +
    // 600 = 800 bytes, which is 80 % of the 1000 allowed.
    WriteAged(folder + "/oldest", 100, 3);
    WriteAged(folder + "/older", 100, 2);
    WriteAged(folder + "/old", 600, 1);
    // Both bad settings are tried before the valid one and raise at once: a limit of zero, and an
    // empty folder name.
    EXPECT_EQ(MessageOf<EStorageObject>([&] { Storage->SetupCacheFolder(folder, 0); }), "Invalid max cache space");
    EXPECT_EQ(MessageOf<EStorageObject>([&] { Storage->SetupCacheFolder("", 10); }),
              "Empty cache folder not allowed");
    Storage->SetupCacheFolder(folder, 1000);
    // The scan goes on after SetupCacheFolder has returned, so the usage means something only once
    // it has finished.
    ASSERT_TRUE(WaitUntil([&] { return Storage->IsCacheScanFinished(); }));
    EXPECT_TRUE(Storage->IsCacheInUse());
    EXPECT_DOUBLE_EQ(Storage->CacheUsageInPercent(), 80.0);

    // 800 + 150 bytes = 95 %: the oldest file goes, 850 bytes = 85 % stay.
    const QByteArray content = Bytes(150, 'k');
    Server2.PutObject(Bucket, BackupName, content);
    const IStorageObjectPtr obj = GetObject(BackupName);
    QBuffer first;
    first.open(QIODevice::WriteOnly);
    ASSERT_EQ(Download(obj, first).Successes, 1);
    EXPECT_DOUBLE_EQ(Storage->CacheUsageInPercent(), 85.0);
    EXPECT_FALSE(QFile::exists(folder + "/oldest"));
    // Removal stops as soon as usage is below 90 %. Without the oldest file that is already so,
    // and the next one stays.
    EXPECT_TRUE(QFile::exists(folder + "/older"));
    EXPECT_TRUE(QFile::exists(folder + "/old"));
    // The removed file was older than the scan, so dropping it does not count as an overflow.
    EXPECT_FALSE(Storage->IsCacheOverflowed());
    QFile cached(folder + "/" + obj->CacheFileName());
    ASSERT_TRUE(cached.open(QIODevice::ReadOnly));
    EXPECT_EQ(cached.readAll(), content);

    // The same content again: from the cache, at once, without a request.
    const int requests = ContentRequests();
    QBuffer second;
    second.open(QIODevice::WriteOnly);
    int ok = 0;
    // There is no wait here: the success callback has already run when the call returns. Callers
    // must therefore be ready for a callback before the next statement.
    obj->DownloadToStream(&second, TOnDownload([&](IStorageObjectPtr) { ++ok; }), TOnDownloadError());
    EXPECT_EQ(ok, 1);
    EXPECT_EQ(second.data(), content);
    EXPECT_EQ(ContentRequests(), requests);
    // The caller owns the returned device, which is open for reading and stands at its start. A
    // name the cache does not know gives null, not an exception.
    std::unique_ptr<QIODevice> file = Storage->GetFileFromCache(BackupName);
    ASSERT_TRUE(file);
    EXPECT_EQ(file->pos(), 0);
    EXPECT_EQ(file->readAll(), content);
    EXPECT_EQ(Storage->GetFileFromCache("unknown"), nullptr);

    // Changed content on the server (another MD5): over the network, and the cached file replaced.
    const QByteArray changed = Bytes(120, 'm');
    Server2.PutObject(Bucket, BackupName, changed);
    TOutcome again;
    // A new lookup is needed because obj still carries the MD5 of the old content. Only the new
    // object's digest differs from the cached file's and so sends the download to the server.
    Storage->Get(BackupName, again.OnStorage(), again.OnError());
    Wait(again);
    QBuffer third;
    third.open(QIODevice::WriteOnly);
    ASSERT_EQ(Download(again.Obj, third).Successes, 1);
    EXPECT_EQ(third.data(), changed);
    EXPECT_EQ(ContentRequests(), requests + 1);
    // The old 150 bytes are taken off before the new 120 are added: 850 - 150 + 120 = 820 of 1000.
    // Counting both would give 97 % and cause a removal.
    EXPECT_DOUBLE_EQ(Storage->CacheUsageInPercent(), 82.0);
    // Opened under the name taken from the older object, which still fits because it depends on
    // the object's name only.
    QFile replaced(folder + "/" + obj->CacheFileName());
    ASSERT_TRUE(replaced.open(QIODevice::ReadOnly));
    EXPECT_EQ(replaced.readAll(), changed);

    // A download as large as the cache is not written to the folder at all.
    Server2.PutObject(Bucket, "big", Bytes(1000, 'b'));
    const IStorageObjectPtr big = GetObject("big");
    QBuffer bigInto;
    bigInto.open(QIODevice::WriteOnly);
    // The caller gets its content all the same. Only the copy in the folder is left out, so the
    // usage stays at 82 % and no other file has to make room.
    ASSERT_EQ(Download(big, bigInto).Successes, 1);
    EXPECT_FALSE(QFile::exists(folder + "/" + big->CacheFileName()));
    EXPECT_DOUBLE_EQ(Storage->CacheUsageInPercent(), 82.0);

    Storage->ClearCache();
    // Clearing removes the folder itself, not just the files in it.
    EXPECT_FALSE(QFileInfo::exists(folder));
    EXPECT_DOUBLE_EQ(Storage->CacheUsageInPercent(), 0.0);
}

TEST_F(StorageTest, ARemovedFileNewerThanTheScanMeansTheCacheOverflowed)
{
    const QString folder = TestSupport::NewTempDir() + "/cache";
    // The folder does not exist yet, which is accepted. The scan then has nothing to count.
    Storage->SetupCacheFolder(folder, 1000);
    ASSERT_TRUE(WaitUntil([&] { return Storage->IsCacheScanFinished(); }));
    // Files written from here on are newer than the scan's end.
    const qint64 scanned = QDateTime::currentMSecsSinceEpoch();
    // A file's age is compared with the end of the scan in time stamps, so a gap of more than 5 ms
    // keeps the two from falling together.
    ASSERT_TRUE(WaitUntil([&] { return QDateTime::currentMSecsSinceEpoch() > scanned + 5; }));
    // 500 bytes fit. With 450 more the usage is 95 %, so the older file "a" goes and 450 of 1000
    // bytes stay. As "a" was written after the scan, the cache could not even hold what was
    // downloaded since then, and that is what overflow means.
    Server2.PutObject(Bucket, "a", Bytes(500, 'a'));
    Server2.PutObject(Bucket, "b", Bytes(450, 'b'));
    QBuffer a, b;
    a.open(QIODevice::WriteOnly);
    b.open(QIODevice::WriteOnly);
    ASSERT_EQ(Download(GetObject("a"), a).Successes, 1);
    EXPECT_FALSE(Storage->IsCacheOverflowed());
    ASSERT_EQ(Download(GetObject("b"), b).Successes, 1);
    EXPECT_TRUE(Storage->IsCacheOverflowed());
    EXPECT_DOUBLE_EQ(Storage->CacheUsageInPercent(), 45.0);
}

// The listing that later readers of the server rely on: names by prefix, only with a token.
TEST_F(StorageTest, TheServerListsObjectsByPrefix)
{
    Server2.PutObject(Bucket, "dbBackups/-A/1.hldb", "1");
    Server2.PutObject(Bucket, "dbBackups/-A/2.hldb", "2");
    Server2.PutObject(Bucket, "dbBackups/-B/3.hldb", "3");
    Server2.PutObject("other-bucket", "dbBackups/-A/4.hldb", "4");
    // Sent through the transfer layer and not the storage client, since it is the server's answer
    // that is being checked. The prefix is given encoded because it contains slashes.
    auto list = [&](bool withToken) {
        NetTransfer::TTransfer transfer;
        transfer.Url = QUrl(Server2.BaseUrl() + "/v0/b/" + Bucket + "/o?prefix=dbBackups%2F-A%2F");
        if (withToken)
            transfer.Headers.append(qMakePair(QByteArray("Authorization"), QByteArray("Bearer TOKEN-1")));
        return NetTransfer::RunBlocking(transfer);
    };
    const NetTransfer::TResult r = list(true);
    ASSERT_EQ(r.Status, 200) << r.Body.toStdString();
    QStringList names;
    const TJSON body = TJSON::parse(r.Body.toStdString());
    for (const auto &item : body.at("items"))
        names << FromStd(item.at("name").get<std::string>());
    // The object under -B and the one in the other bucket must be absent. The comparison also
    // fixes the order of the names.
    EXPECT_EQ(names, QStringList({"dbBackups/-A/1.hldb", "dbBackups/-A/2.hldb"})) << r.Body.toStdString();
    const NetTransfer::TResult refused = list(false);
    EXPECT_EQ(refused.Status, 403);
    EXPECT_EQ(refused.Body, R"({"error":{"code":403,"message":"Permission denied."}})");
}
