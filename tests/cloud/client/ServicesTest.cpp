// The service addresses and the API key: build defaults, run-time overrides, and the rule that
// plain http is accepted only for loopback hosts.
#include "cloud/client/Services.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// The settings under test are reached through static calls, so a value set by one test would still
// hold in the next. The fixture therefore undoes both layers after each test: the environment
// variables and the values already taken over from them.
class ServiceSettings : public ::testing::Test {
protected:
    void TearDown() override
    {
        // A test that sets a further variable must add its name here, or a later
        // LoadFromEnvironment in the same process would read it again.
        for (const char *name : {"HORALOG_SECURETOKEN_URL", "HORALOG_FIREBASE_API_KEY", "HORALOG_STORAGE_URL"})
            unsetenv(name);
        TFirebaseServices::ResetToDefaults();
    }
};

TEST_F(ServiceSettings, DefaultsAreHttps)
{
    TFirebaseServices::ResetToDefaults();
    // The list is written out by hand, so a new service is covered only once it is added here.
    for (auto s : {TFirebaseServices::svcIdentityToolkit, TFirebaseServices::svcSecureToken,
                   TFirebaseServices::svcFirestore, TFirebaseServices::svcFirestoreListen,
                   TFirebaseServices::svcStorage, TFirebaseServices::svcVisionML, TFirebaseServices::svcGeminiAI})
        EXPECT_TRUE(TFirebaseServices::BaseAddress(s).startsWith(QLatin1String("https://")))
            << TFirebaseServices::BaseAddress(s).toStdString();
    EXPECT_EQ(TFirebaseServices::BaseAddress(TFirebaseServices::svcSecureToken),
              QStringLiteral("https://securetoken.googleapis.com"));
}

TEST_F(ServiceSettings, AddressesAreCheckedAndNormalised)
{
    struct Case {
        QString In;
        QString Out; // empty: refused
    } cases[] = {
        {"https://auth.example.com", "https://auth.example.com"},
        {"https://auth.example.com:8443/prefix/", "https://auth.example.com:8443/prefix"},
        {"http://127.0.0.1:9099/identitytoolkit.googleapis.com", "http://127.0.0.1:9099/identitytoolkit.googleapis.com"},
        {"http://localhost:8080", "http://localhost:8080"},
        {"http://127.8.9.10:1", "http://127.8.9.10:1"},
        {"http://[::1]:9099/x", "http://[::1]:9099/x"},
        {"http://auth.example.com", ""},
        {"http://10.0.0.5:9099", ""},
        {"http://localhost.example.com", ""},
        {"ftp://127.0.0.1", ""},
        {"https://h.example.com/?key=abc", ""},
        {"https://h.example.com/#frag", ""},
        {"https://user:pw@h.example.com", ""},
        {"no scheme", ""},
        {"", ""},
    };
    for (const Case &c : cases) {
        if (c.Out.isEmpty()) {
            EXPECT_THROW(TFirebaseServices::SetBaseAddress(TFirebaseServices::svcStorage, c.In), EFirebaseConfiguration)
                << c.In.toStdString();
        } else {
            TFirebaseServices::SetBaseAddress(TFirebaseServices::svcStorage, c.In);
            EXPECT_EQ(TFirebaseServices::BaseAddress(TFirebaseServices::svcStorage), c.Out);
        }
    }
    // A refused address leaves the previous one in place, and its message carries no key.
    TFirebaseServices::SetBaseAddress(TFirebaseServices::svcStorage, QStringLiteral("https://ok.example.com"));
    // Caught by hand because the message has to be inspected. The address breaks two rules at
    // once, plain http to a remote host and a query, and its key K1 must not reach the error text.
    try {
        TFirebaseServices::SetBaseAddress(TFirebaseServices::svcStorage, QStringLiteral("http://x.example.com/?key=K1"));
        ADD_FAILURE() << "accepted";
    } catch (const EFirebaseConfiguration &e) {
        EXPECT_FALSE(e.Message().contains(QStringLiteral("K1"))) << e.what();
    }
    EXPECT_EQ(TFirebaseServices::BaseAddress(TFirebaseServices::svcStorage), QStringLiteral("https://ok.example.com"));
}

TEST_F(ServiceSettings, RunTimeConfigurationOverridesTheBuild)
{
    TFirebaseServices::ResetToDefaults();
    // Read after the reset, so the last comparison works with whatever key the build carries.
    const QString buildKey = TFirebaseServices::ApiKey();
    setenv("HORALOG_FIREBASE_API_KEY", "env-key", 1);
    setenv("HORALOG_SECURETOKEN_URL", "http://127.0.0.1:4000/securetoken.googleapis.com", 1);
    TFirebaseServices::LoadFromEnvironment();
    EXPECT_EQ(TFirebaseServices::ApiKey(), QStringLiteral("env-key"));
    EXPECT_EQ(TFirebaseServices::BaseAddress(TFirebaseServices::svcSecureToken),
              QStringLiteral("http://127.0.0.1:4000/securetoken.googleapis.com"));
    // A key set in code replaces the one loaded from the environment: "env-key" becomes "set-key".
    TFirebaseServices::SetApiKey(QStringLiteral("set-key"));
    EXPECT_EQ(TFirebaseServices::ApiKey(), QStringLiteral("set-key"));
    // A plain-http address for a remote host is refused from the environment too, changing nothing.
    setenv("HORALOG_STORAGE_URL", "http://storage.example.com", 1);
    EXPECT_THROW(TFirebaseServices::LoadFromEnvironment(), EFirebaseConfiguration);
    EXPECT_EQ(TFirebaseServices::BaseAddress(TFirebaseServices::svcSecureToken),
              QStringLiteral("http://127.0.0.1:4000/securetoken.googleapis.com"));
    // The variables are still set at this point, so the reset goes back to the build's key without
    // reading the environment again.
    TFirebaseServices::ResetToDefaults();
    EXPECT_EQ(TFirebaseServices::ApiKey(), buildKey);
    // A timeout of zero is refused, not taken as "no limit".
    EXPECT_THROW(TFirebaseServices::SetTransferTimeoutMs(0), EFirebaseConfiguration);
}

} // namespace
