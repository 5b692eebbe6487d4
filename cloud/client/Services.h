#pragma once
// What the client needs to reach the cloud services: the base address of every service
// (scheme, host, optional port and path prefix) and the web API key. The defaults are settings
// of the build; the program or its run-time configuration may replace them. Plain http is
// accepted only for loopback hosts (local emulators and test servers), so a token or the key
// never travels unencrypted over a network.
//
// Thread-safe: every function takes the settings' own lock.
#include "cloud/client/Errors.h"

#include <QString>

class TFirebaseServices {
public:
    enum TCloudService {
        svcIdentityToolkit, // accounts: sign-up, sign-in, profile ("/v1/accounts:...")
        svcSecureToken,     // token refresh ("/v1/token")
        svcFirestore,       // documents, queries, transactions ("/v1beta1/...")
        svcFirestoreListen, // the Listen web channel
        svcStorage,         // objects ("/v0/b/...")
        svcVisionML,        // image annotation, base address of its version 1 interface
        svcGeminiAI,        // generative language
        svcFunctions        // cloud functions; empty: the project's own host (see BaseAddress)
    };

    // The base address without a trailing slash, for example "https://securetoken.googleapis.com"
    // or "http://127.0.0.1:9099/securetoken.googleapis.com". Empty for svcFunctions while it is not
    // set: the functions client then uses "https://<region>-<project>.cloudfunctions.net".
    static QString BaseAddress(TCloudService Service);
    // Raises EFirebaseConfiguration when the address is not an absolute http(s) address, has a
    // query, fragment or user info, or uses http for a host that is not a loopback address.
    static void SetBaseAddress(TCloudService Service, const QString &Address);

    // The web API key of the cloud project (a secret: never logged).
    static QString ApiKey();
    static void SetApiKey(const QString &Key);

    // Inactivity limit of every transfer: a server that sends nothing for this long is given up.
    static int TransferTimeoutMs();
    static void SetTransferTimeoutMs(int Ms);

    // Takes overrides from the environment: HORALOG_FIREBASE_API_KEY and, per service,
    // HORALOG_IDENTITYTOOLKIT_URL, HORALOG_SECURETOKEN_URL, HORALOG_FIRESTORE_URL,
    // HORALOG_FIRESTORE_LISTEN_URL, HORALOG_STORAGE_URL, HORALOG_VISIONML_URL,
    // HORALOG_GEMINIAI_URL, HORALOG_FUNCTIONS_URL. Runs once by itself before the first read; an invalid address
    // raises EFirebaseConfiguration.
    static void LoadFromEnvironment();

    // Back to the build's defaults (without the environment).
    static void ResetToDefaults();

    // "localhost", 127.0.0.0/8 and ::1.
    static bool IsLoopbackHost(const QString &Host);
    // The checked and normalised form of an address (see SetBaseAddress).
    static QString CheckedBaseAddress(const QString &Address);
};
