// The update check of a signed-in installation: the version document "installer"/"activeDe" in
// Google's Firestore emulator, the installer object and its signature in the storage test
// server's bucket. Each test has a cloud project of its own, so the one document path of the
// check is not shared between tests that run at the same time.
#include "tests/cloud/firestore_emulator/EmulatorSupport.h"
#include "tests/cloud/sync/UpdateTestSupport.h"

#include "tests/support/StorageTestServer.h"

#include <QUuid>

using namespace UpdateTest;
using EmulatorTest::TOwnerAuth;
using TestSupport::TStorageTestServer;

namespace {

const QString Bucket = QStringLiteral("horalog-test.appspot.com");

// Points the update check at the local emulator for Firestore and at the test server for storage,
// while Db publishes the version document from the test's side. Project ties the two together:
// both the installer's environment and Db use it, so a document written here is the one the check
// reads.
class UpdateDocument : public InstallerFixture {
protected:
    void SetUp() override
    {
        InstallerFixture::SetUp();
        QFile portFile(QStringLiteral(HORALOG_FIRESTORE_EMULATOR_DIR "/port"));
        // The emulator's port is read from a file. If that file cannot be opened, the assertion
        // ends SetUp, and gtest then skips the test body but still runs TearDown.
        ASSERT_TRUE(portFile.open(QIODevice::ReadOnly)) << "The Firestore emulator is not running";
        const QString port = QString::fromLatin1(portFile.readAll()).trimmed();
        // Resetting first leaves no base address from an earlier test; only the two services set
        // below then differ from the defaults.
        TFirebaseServices::ResetToDefaults();
        TFirebaseServices::SetBaseAddress(TFirebaseServices::svcFirestore, QStringLiteral("http://127.0.0.1:") + port);
        TFirebaseServices::SetBaseAddress(TFirebaseServices::svcStorage, Server.BaseUrl());
        Auth = std::make_shared<TOwnerAuth>();
        // Id128 gives 32 hex digits without braces or hyphens, so the name has 44 characters.
        Project = QStringLiteral("demo-update-") + QUuid::createUuid().toString(QUuid::Id128);
        // The environment is copied, changed in two fields and set again, so its other values stay
        // as they are.
        TUpdateInstaller::TEnvironment env = TUpdateInstaller::Environment();
        env.ProjectID = Project;
        env.Bucket = QStringLiteral("gs://") + Bucket;
        TUpdateInstaller::SetEnvironment(env);
        Db = TFirestoreDatabase::Create(Project, Auth);
    }

    void TearDown() override
    {
        InstallerFixture::TearDown();
        TFirebaseServices::ResetToDefaults();
    }

    // Writing again replaces the fields of the same document, which lets a test step through
    // several versions. The assertion leaves only this helper: on a failed write the calling test
    // is marked as failed but runs on.
    void PublishDocument(const QString &Version, const QString &ObjName)
    {
        auto doc = TFirestoreDocument::Create({QStringLiteral("installer"), QStringLiteral("activeDe")}, Project);
        doc->AddOrUpdateField(QStringLiteral("version"), TFirestoreValue::SetString(Version));
        doc->AddOrUpdateField(QStringLiteral("objName"), TFirestoreValue::SetString(ObjName));
        ASSERT_TRUE(Db->InsertOrUpdateDocumentSynchronous(doc));
    }

    // The installer readable without a token, as the check reads it; its signature beside it.
    void PublishObject(const QString &Name, const QByteArray &Content, const QByteArray &Signature)
    {
        Server.PutObject(Bucket, Name, Content, QStringLiteral("application/octet-stream"), true);
        // A null signature stores nothing, and it does not remove a ".p7s" object stored earlier
        // under the same name. Within one test an unsigned case therefore has to come before the
        // signed ones.
        if (!Signature.isNull())
            Server.PutObject(Bucket, Name + QStringLiteral(".p7s"), Signature, QStringLiteral("application/pkcs7-signature"),
                             true);
    }

    TStorageTestServer Server;
    std::shared_ptr<TOwnerAuth> Auth;
    std::shared_ptr<TFirestoreDatabase> Db;
    QString Project;
};

// Calls tells a check that reported nothing from one that has not reported at all.
struct TResult {
    bool Newer = false;
    QString Number, Error;
    int Calls = 0;
};

// The returned callback holds its own share of the result, so a report that arrives after the test
// has let go of its pointer still writes to living memory.
TUpdateInstaller::TOnVersionCheck Recorder(const std::shared_ptr<TResult> &Result)
{
    return [Result](bool Newer, const QString &Number, const QString &Error) {
        Result->Newer = Newer;
        Result->Number = Number;
        Result->Error = Error;
        ++Result->Calls;
    };
}

} // namespace

TEST_F(UpdateDocument, TheVersionDocumentDecidesAndNamesTheInstallerObject)
{
    // "2.0.1.2600" must count as newer where "2.0.2.2511" does not, although its third number is
    // smaller: the last number decides here. A version of only two numbers is no usable version
    // and is reported as "?", not newer.
    const struct {
        const char *version;
        bool newer;
        const char *number;
    } cases[] = {{"2.0.2.2511", false, "2.0.2.2511"}, {"2.0.1.2600", true, "2.0.1.2600"}, {"2.1", false, "?"}};
    for (const auto &c : cases) {
        PublishDocument(QString::fromLatin1(c.version), QStringLiteral("installer/de/HoralogSetup-2.0.3.sh"));
        auto result = std::make_shared<TResult>();
        TUpdateInstaller::Create(Recorder(result), Auth);
        ASSERT_TRUE(CoreFixtures::WaitUntil([&] { return result->Calls > 0; })) << c.version;
        EXPECT_EQ(result->Newer, c.newer) << c.version;
        EXPECT_EQ(result->Number, QString::fromLatin1(c.number)) << c.version;
        // The object name is taken over in each case, even when the version is not newer or cannot
        // be read.
        EXPECT_EQ(TUpdateInstaller::Current()->StorePath(), "installer/de/HoralogSetup-2.0.3.sh");
    }
    // Only the check ran: nothing was asked of the storage.
    EXPECT_TRUE(Server.Requests().isEmpty());
}

TEST_F(UpdateDocument, AMissingDocumentGivesNoResultAndAFailedRequestGivesQuestionMark)
{
    // Nothing was published in this test's own project, so the document is missing. The callback
    // stays silent in that case, and the end of the check can only be seen by the installer's
    // error text.
    auto missing = std::make_shared<TResult>();
    auto installer = TUpdateInstaller::Create(Recorder(missing), Auth);
    ASSERT_TRUE(CoreFixtures::WaitUntil([&] { return !installer->Error().isEmpty(); }));
    // Checked only after the error has appeared; before that, zero calls would merely mean that
    // the check is still running.
    EXPECT_EQ(missing->Calls, 0);

    // A Firestore host that fails with a server error.
    TFirebaseServices::SetBaseAddress(TFirebaseServices::svcFirestore, Server.BaseUrl());
    // The storage test server takes the place of Firestore here because it can be told to answer
    // with errors.
    Server.InjectFault(TStorageTestServer::ServerError, 5);
    auto failed = std::make_shared<TResult>();
    TUpdateInstaller::Create(Recorder(failed), Auth);
    ASSERT_TRUE(CoreFixtures::WaitUntil([&] { return failed->Calls > 0; }));
    // Unlike a missing document, a failed request does reach the callback, with the server's error
    // text beside the "?".
    EXPECT_FALSE(failed->Newer);
    EXPECT_EQ(failed->Number, "?");
    EXPECT_TRUE(failed->Error.contains(QLatin1String("Internal Server Error"))) << failed->Error.toStdString();
}

TEST_F(UpdateDocument, ASignedInstallerObjectIsStartedAndAnUnsignedOrForeignOneIsNot)
{
    const QString name = QStringLiteral("installer/de/HoralogSetup-2.0.3.sh");
    const QByteArray script = InstallerScript(Marker);
    // The order matters. The unsigned case comes first, while no signature is stored yet, and the
    // case that starts the installer comes last, because Marker and Terminated are not reset
    // between the rounds and the refused cases expect no file and a count of 0.
    const struct {
        const char *name;
        QByteArray signature;
        bool starts;
        const char *why;
    } cases[] = {
        {"unsigned", QByteArray(), false, "Signatur konnte nicht geladen werden"},
        {"foreign", Keys->Sign(script, QStringLiteral("foreign")), false, "Signatur ist ungültig"},
        {"vendor", Keys->Sign(script, QStringLiteral("vendor")), true, ""},
    };
    PublishDocument(QStringLiteral("2.0.3.2530"), name);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Audit rows and status texts are compared as a whole below, so those of the previous
        // round must be gone.
        ClearAudit();
        Status.clear();
        PublishObject(name, script, c.signature);
        TUpdateInstaller::ResetCurrent();
        // The first check of a signed-in installation reports the new version ...
        auto result = std::make_shared<TResult>();
        TUpdateInstaller::Create(Recorder(result), Auth);
        ASSERT_TRUE(CoreFixtures::WaitUntil([&] { return result->Calls > 0; }));
        EXPECT_TRUE(result->Newer);
        // ... and the new-version button downloads it with the same object.
        TUpdateInstaller::DownloadNewVersion();
        if (c.starts) {
            // The marker file is written by the installer script itself, so its content proves
            // that the script really ran and not only that it was downloaded.
            ASSERT_TRUE(CoreFixtures::WaitUntil([&] { return Identities::Read(Marker) == "installed\n"; })) << AuditRows().toStdString();
            EXPECT_EQ(Terminated, 1);
            EXPECT_EQ(AuditRows(), QString());
            const QFileInfo installer(TUpdateInstaller::Current()->InstallerFileName());
            // The local file takes the last part of the object name, below a "HoralogUpdate-"
            // folder in the download root.
            EXPECT_EQ(installer.fileName(), "HoralogSetup-2.0.3.sh");
            EXPECT_TRUE(installer.absolutePath().startsWith(DownloadRoot + QStringLiteral("/HoralogUpdate-")));
        } else {
            ASSERT_TRUE(CoreFixtures::WaitUntil([&] { return !AuditRows().isEmpty(); }));
            const QString rows = AuditRows();
            EXPECT_TRUE(rows.startsWith(
                QStringLiteral("2|1|Installationsprogramm nicht gestartet, Signatur fehlt oder ist ungültig: ")))
                << rows.toStdString();
            EXPECT_TRUE(rows.contains(QString::fromUtf8(c.why))) << rows.toStdString();
            EXPECT_TRUE(rows.contains(QLatin1String("HoralogSetup-2.0.3.sh"))) << rows.toStdString();
            // The status text names only the file, whereas the audit row also holds the reason.
            EXPECT_EQ(Status, QStringList{QStringLiteral(
                                  "Installationsprogramm nicht gestartet, Signatur fehlt oder ist ungültig: "
                                  "HoralogSetup-2.0.3.sh")});
            EXPECT_EQ(Terminated, 0);
            EXPECT_FALSE(QFile::exists(Marker));
            // A refused download stays on disk, but no file of it may be executable. The check for
            // an empty list keeps the loop from passing without having looked at a file.
            const QStringList files = Downloaded();
            EXPECT_FALSE(files.isEmpty());
            for (const QString &f : files)
                EXPECT_FALSE(QFileInfo(DownloadRoot + QLatin1Char('/') + f).isExecutable()) << f.toStdString();
        }
    }
}
