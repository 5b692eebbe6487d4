// The plain HTTP download, asynchronous and blocking, against the scripted server.
#include "cloud/client/FirebaseHelpers.h"
#include "cloud/client/Services.h"

#include "tests/support/ScriptedServer.h"

#include <QBuffer>
#include <gtest/gtest.h>

using TestSupport::TRecordedRequest;
using TestSupport::TScriptedReply;
using TestSupport::WaitUntil;

namespace {

// The server chooses its answer by path alone, so each path stands for one outcome: content,
// redirect, server error, silence, and 404 for the rest. Both tests run against the same set and
// expect the same error texts.
class SimpleDownload : public ::testing::Test {
protected:
    void SetUp() override
    {
        TFirebaseHelpers::SetAppTerminatingForTest(false);
        TFirebaseServices::ResetToDefaults();
        // One second keeps the /stall cases short and far below the 20 seconds the asynchronous
        // test is ready to wait.
        TFirebaseServices::SetTransferTimeoutMs(1000);
        // The length of the content is passed explicitly because it starts with a zero byte, at
        // which a plain C string would end: 2 + 7 + 1 = 10 bytes.
        Server.SetHandler([](const TRecordedRequest &r) {
            if (r.Path() == "/file.bin")
                return TScriptedReply::Json(200, QByteArray("\x00\x01payload\xff", 10));
            if (r.Path() == "/moved") {
                // The Location is relative, so the download must resolve it against the address it
                // asked for before it can follow.
                TScriptedReply moved = TScriptedReply::Json(302, QByteArray(), "Found");
                moved.Headers.append(qMakePair(QByteArray("Location"), QByteArray("/file.bin")));
                return moved;
            }
            if (r.Path() == "/broken")
                return TScriptedReply::Json(500, "oops");
            if (r.Path() == "/stall")
                return TScriptedReply::Stalled();
            return TScriptedReply::Json(404, "nope");
        });
    }
    void TearDown() override { TFirebaseServices::ResetToDefaults(); }

    QString Url(const char *path) const { return Server.BaseUrl() + QLatin1String(path); }

    TestSupport::TScriptedServer Server;
};

TEST_F(SimpleDownload, AsynchronousOutcomes)
{
    struct Case {
        const char *Path;
        QByteArray Content; // expected stream content on success
        QString Error;      // expected error text, empty on success
    } cases[] = {
        {"/file.bin", QByteArray("\x00\x01payload\xff", 10), ""},
        {"/moved", QByteArray("\x00\x01payload\xff", 10), ""},
        {"/missing", QByteArray(), "Not Found"},
        {"/broken", QByteArray(), "Internal Server Error"},
        {"/stall", QByteArray(), "The server did not answer in time"},
    };
    // The callbacks write to locals of this loop body by reference, so the body must not end
    // before one of them has run. The wait below sees to that.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Path);
        QBuffer stream;
        stream.open(QIODevice::WriteOnly);
        QString okUrl, errUrl, err;
        bool mainThread = false;
        TFirebaseHelpers::SimpleDownload(
            Url(c.Path), &stream,
            [&](const QString &url) {
                okUrl = url;
                mainThread = TFirebaseHelpers::IsMainThread();
            },
            [&](const QString &url, const QString &msg) {
                errUrl = url;
                err = msg;
                mainThread = TFirebaseHelpers::IsMainThread();
            });
        ASSERT_TRUE(WaitUntil([&] { return !okUrl.isEmpty() || !errUrl.isEmpty(); }, 20000));
        EXPECT_TRUE(mainThread);
        if (c.Error.isEmpty()) {
            // The callback names the address that was asked for, even after a redirect: /moved
            // reports /moved and not /file.bin.
            EXPECT_EQ(okUrl, Url(c.Path));
            EXPECT_EQ(stream.data(), c.Content);
        } else {
            EXPECT_EQ(errUrl, Url(c.Path));
            EXPECT_EQ(err, c.Error);
            // The body of an error answer, such as "oops", must not end up in the caller's stream.
            EXPECT_TRUE(stream.data().isEmpty());
        }
    }
}

TEST_F(SimpleDownload, BlockingTwin)
{
    QBuffer stream;
    stream.open(QIODevice::WriteOnly);
    TFirebaseHelpers::SimpleDownloadSynchronous(Url("/file.bin"), &stream);
    EXPECT_EQ(stream.data(), QByteArray("\x00\x01payload\xff", 10));
    struct Case {
        const char *Path;
        QString Error;
    } cases[] = {{"/broken", "Internal Server Error"},
                 {"/missing", "Not Found"},
                 {"/stall", "The server did not answer in time"}};
    for (const Case &c : cases) {
        // Caught by hand to compare the text, which has to equal the one the asynchronous form
        // hands to its error callback.
        try {
            TFirebaseHelpers::SimpleDownloadSynchronous(Url(c.Path), &stream);
            ADD_FAILURE() << "no exception for " << c.Path;
        } catch (const EFirebaseResponse &e) {
            EXPECT_EQ(e.Message(), c.Error) << c.Path;
        }
    }
    // An address that cannot be used raises the same exception type as a failed answer, so callers
    // need one handler.
    EXPECT_THROW(TFirebaseHelpers::SimpleDownloadSynchronous(QStringLiteral("not an address"), &stream),
                 EFirebaseResponse);
}

} // namespace
