// The client configuration: services made once on first use (also when two threads ask at the
// same moment), the refusals of missing settings, and the project's configuration file.
#include "tests/cloud/client/CloudTestSupport.h"
#include "cloud/client/Configuration.h"
#include "tests/cloud/client/FirestoreTestUtil.h"

#include <QDir>
#include <QFile>

#include <atomic>
#include <thread>

using namespace CloudTest;

namespace {

// Every test file goes through here, so the fixed name "google-services.json" can be used again
// and again: the directory comes from NewTempDir and not from the caller. The QFile closes itself
// when the function returns, which flushes the content before the caller hands the path to Create.
QString WriteFile(const QString &Name, const QByteArray &Content)
{
    const QString path = QDir(TestSupport::NewTempDir()).filePath(Name);
    QFile f(path);
    // The write is tried only after a successful open, and a failed or short write shows as a
    // count other than Content.size(). ADD_FAILURE marks the test as failed but lets it run on; an
    // ASSERT would not compile here, because the function returns a value.
    if (!f.open(QIODevice::WriteOnly) || f.write(Content) != Content.size())
        ADD_FAILURE() << "cannot write " << path.toStdString();
    return path;
}

} // namespace

TEST(FirebaseConfiguration, ServicesAreMadeOnceAndKept)
{
    auto config = TFirebaseConfiguration::Create("key-1", "proj", "gs://proj.appspot.com", "", "us-central1");
    EXPECT_EQ(config->ProjectID(), "proj");
    EXPECT_EQ(config->ServerRegion(), "us-central1");
    EXPECT_EQ(config->Bucket(), "gs://proj.appspot.com");

    const IFirebaseAuthenticationPtr auth = config->Auth();
    // The null check comes first because two null pointers would also compare equal and let the
    // next line pass.
    ASSERT_TRUE(auth);
    EXPECT_EQ(config->Auth(), auth);

    const IFirestoreDatabasePtr db = config->Database("(default)");
    ASSERT_TRUE(db);
    // Asking without an argument must find the object made for "(default)", not make a second one.
    EXPECT_EQ(config->Database(), db);
    EXPECT_EQ(db->GetProjectID(), "proj");
    EXPECT_EQ(db->GetDatabaseID(), "(default)");
    const IFirestoreDatabasePtr other = config->Database("other");
    // Databases are kept per database id: "other" gives a second service, and asking for "other"
    // again returns that one.
    EXPECT_NE(other, db);
    EXPECT_EQ(other->GetDatabaseID(), "other");
    EXPECT_EQ(config->Database("other"), other);

    const IFirebaseStoragePtr storage = config->Storage();
    ASSERT_TRUE(storage);
    EXPECT_EQ(config->Storage(), storage);
    EXPECT_EQ(std::dynamic_pointer_cast<TFirebaseStorage>(storage)->BucketName(), "proj.appspot.com");

    // Changed settings reach only services made afterwards.
    config->SetServerRegion("europe-west6");
    config->SetBucket("gs://b2");
    config->SetFirebaseURL("https://x.example");
    EXPECT_EQ(config->ServerRegion(), "europe-west6");
    EXPECT_EQ(config->Bucket(), "gs://b2");
    EXPECT_EQ(config->FirebaseURL(), "https://x.example");
    EXPECT_EQ(config->Database(), db);
    EXPECT_EQ(config->Storage(), storage);
}

TEST(FirebaseConfiguration, MissingSettingsAreRefused)
{
    // One row holds the settings, the service to ask for and the exact text of the refusal.
    // ServerRegion and the realtime database address have no column, since no refusal here depends
    // on them.
    struct TCase {
        const char *Name;
        QString ApiKey, ProjectID, DatabaseID, Bucket;
        char Ask; // 'A'uth, 'D'atabase, 'S'torage
        std::string Message;
    };
    // Firestore and the storage need the account service as well. With a project and a database id
    // but no key, Database() therefore fails with the Authentication text, and so does Storage()
    // when only the bucket is given.
    const TCase cases[] = {
        {"no key for the account service", "", "proj", "", "", 'A', "ApiKey is required for Authentication"},
        {"no project for Firestore", "key", "", "(default)", "", 'D', "ProjectID is required for Firestore"},
        {"no database id", "key", "proj", "", "", 'D', "DatabaseID is required for Firestore"},
        {"no key for Firestore's account service", "", "proj", "(default)", "", 'D',
         "ApiKey is required for Authentication"},
        {"no bucket for the storage", "key", "proj", "", "", 'S', "Bucket is required for Storage"},
        {"no key for the storage's account service", "", "proj", "", "gs://b", 'S',
         "ApiKey is required for Authentication"},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        // Create stands outside the lambda on purpose: incomplete settings must be accepted here
        // and refused only when a service that needs them is asked for.
        auto config = TFirebaseConfiguration::Create(c.ApiKey, c.ProjectID, c.Bucket);
        const std::string message = MessageOf<EFirebaseConfiguration>([&] {
            if (c.Ask == 'A')
                config->Auth();
            else if (c.Ask == 'D')
                config->Database(c.DatabaseID);
            else
                config->Storage();
        });
        EXPECT_EQ(message, c.Message);
    }
}

TEST(FirebaseConfiguration, DefaultRealtimeDatabaseAddressAndLibraryTexts)
{
    EXPECT_EQ(TFirebaseConfiguration::Create("k", "proj")->FirebaseURL(),
              TFirebaseConfiguration::DefaultFirebaseURL("proj"));
    // Only the presence of the project id is checked, so the form of the default address can
    // change without touching this test. An address that is given replaces the default completely.
    EXPECT_TRUE(TFirebaseConfiguration::DefaultFirebaseURL("proj").contains("proj"));
    EXPECT_EQ(TFirebaseConfiguration::Create("k", "proj", "", "https://given.example")->FirebaseURL(),
              "https://given.example");
    EXPECT_EQ(TFirebaseConfiguration::GetLibVersionInfo(), "Kavro V1.7.1.657");
    EXPECT_FALSE(TFirebaseConfiguration::GetLibLicenseInfo().isEmpty());
    // The licence text has to stay on a single line.
    EXPECT_FALSE(TFirebaseConfiguration::GetLibLicenseInfo().contains('\n'));
}

// Threads that ask for a service at the same moment get one and the same object.
TEST(FirebaseConfiguration, FirstUseFromTwoThreadsMakesOneService)
{
    // Whether two first calls really overlap is a matter of timing, so one round could pass by
    // luck. Each round needs a configuration of its own, because a service is made for the first
    // time only once per configuration.
    for (int round = 0; round < 50; ++round) {
        auto config = TFirebaseConfiguration::Create("key", "proj");
        // A starting gate: each thread counts itself in and then spins until go is set, which
        // happens only when ready has reached 2. Without it the first thread could be done before
        // the second one has even started.
        std::atomic<int> ready{0};
        std::atomic<bool> go{false};
        // Each thread writes only the slot with its own index, so the arrays need no lock. The
        // main thread reads them after join, which makes the writes visible to it.
        IFirestoreDatabasePtr seen[2];
        IFirebaseAuthenticationPtr auths[2];
        std::thread threads[2];
        for (int t = 0; t < 2; ++t)
            threads[t] = std::thread([&, t] {
                ++ready;
                while (!go)
                    std::this_thread::yield();
                seen[t] = config->Database();
                auths[t] = config->Auth();
            });
        while (ready < 2)
            std::this_thread::yield();
        go = true;
        for (std::thread &t : threads)
            t.join();
        // The assertions wait until both threads are joined. A failing ASSERT leaves the test at
        // once, and destroying a std::thread that is still joinable would end the whole program.
        ASSERT_TRUE(seen[0]);
        ASSERT_EQ(seen[0], seen[1]) << "round " << round;
        ASSERT_EQ(auths[0], auths[1]) << "round " << round;
        ASSERT_EQ(config->Database(), seen[0]);
    }
}

// These tests need the fixture for Cloud, which records the requests sent: that is how the key
// read from the file can be seen.
class FirebaseConfigurationFile : public CloudFixture {};

TEST_F(FirebaseConfigurationFile, ReadsTheProjectsFile)
{
    // The second key and the second client are decoys: a reader that took the last entry, or one
    // from the wrong client, would send "second" or "other-client".
    const QString file = WriteFile("google-services.json", R"({
        "project_info": {"project_number": "1", "firebase_url": "https://proj-x.example",
                         "project_id": "proj-x", "storage_bucket": "proj-x.appspot.com"},
        "client": [{"client_info": {}, "api_key": [{"current_key": "file-key-123"}, {"current_key": "second"}]},
                   {"api_key": [{"current_key": "other-client"}]}],
        "configuration_version": "1"})");
    auto config = TFirebaseConfiguration::Create(file);
    EXPECT_EQ(config->ProjectID(), "proj-x");
    EXPECT_EQ(config->Bucket(), "proj-x.appspot.com");
    EXPECT_EQ(config->FirebaseURL(), "https://proj-x.example");
    // The file names no region, so this is the default that Create fills in.
    EXPECT_EQ(config->ServerRegion(), "us-central1");

    // The account service is made with the first key of the first client.
    config->Auth()->SignInWithEmailAndPasswordSynchronous("a@b.ch", Password);
    const auto requests = Cloud.RequestsTo("/accounts:signInWithPassword");
    // Exactly one request must have gone out before first() is used; its query then shows the key.
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(QString(requests.first().Query()), "key=file-key-123");
}

TEST_F(FirebaseConfigurationFile, RefusesMissingOrIncompleteFiles)
{
    // Nothing is written to this path, so the file is really absent, and the message must repeat
    // the full path to tell the user where to put it.
    const QString missing = QDir(TestSupport::NewTempDir()).filePath("google-services.json");
    EXPECT_EQ(MessageOf<EFirebaseConfiguration>([&] { TFirebaseConfiguration::Create(missing); }),
              ("Open the Firebase Console and store the google-services.json here: " + missing).toStdString());

    struct TCase {
        const char *Content;
        std::string Message;
    };
    // The rows follow the order in which the content is needed: project_info, client, its first
    // entry, then api_key. Each row is complete up to the part it leaves out or empties, so only
    // one refusal can apply. The last row is no JSON at all and gets a text of its own.
    const TCase cases[] = {
        {R"({"client": [{"api_key": [{"current_key": "k"}]}]})", R"("project_info" missing in Google-Services.json)"},
        {R"({"project_info": {"project_id": "p"}})", R"("client" missing in Google-Services.json)"},
        {R"({"project_info": {"project_id": "p"}, "client": []})", R"("client" array empty in Google-Services.json)"},
        {R"({"project_info": {"project_id": "p"}, "client": [{}]})", R"("api_key" missing in Google-Services.json)"},
        {R"({"project_info": {"project_id": "p"}, "client": [{"api_key": []}]})",
         R"("api_key" array empty in Google-Services.json)"},
        {"{not json", "Google-Services.json is not a JSON object"},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Content);
        const QString file = WriteFile("google-services.json", c.Content);
        EXPECT_EQ(MessageOf<EFirebaseConfiguration>([&] { TFirebaseConfiguration::Create(file); }), c.Message);
    }
}
