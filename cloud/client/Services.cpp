/*
 * Keeps the process-wide settings for reaching the cloud services in one record, built on first
 * use and guarded by its own mutex. The first accessor call fills it with the build's defaults and
 * lays the environment's overrides over them; later calls read or replace single values. A
 * non-empty address passes CheckedBaseAddress before it is stored, whether it comes from the
 * build, the environment or the program. The setters load before they write, since a later first
 * load would overwrite the new value. Getters return copies, so a caller holds no reference into
 * the record once the lock is released.
 */
#include "cloud/client/Services.h"

#include "cloud/client/Errors.h"
#include "cloud/client/FirebaseHelpers.h"

#include <QHostAddress>
#include <QUrl>

#include <array>
#include <mutex>

#ifndef HORALOG_FIREBASE_API_KEY
#define HORALOG_FIREBASE_API_KEY ""
#endif
#ifndef HORALOG_HOST_IDENTITYTOOLKIT
#define HORALOG_HOST_IDENTITYTOOLKIT "https://identitytoolkit.googleapis.com"
#endif
#ifndef HORALOG_HOST_SECURETOKEN
#define HORALOG_HOST_SECURETOKEN "https://securetoken.googleapis.com"
#endif
#ifndef HORALOG_HOST_FIRESTORE
#define HORALOG_HOST_FIRESTORE "https://firestore.googleapis.com"
#endif
#ifndef HORALOG_HOST_FIRESTORE_LISTEN
#define HORALOG_HOST_FIRESTORE_LISTEN "https://firestore.googleapis.com"
#endif
#ifndef HORALOG_HOST_STORAGE
#define HORALOG_HOST_STORAGE "https://firebasestorage.googleapis.com"
#endif
#ifndef HORALOG_HOST_VISIONML
#define HORALOG_HOST_VISIONML "https://vision.googleapis.com/v1"
#endif
#ifndef HORALOG_HOST_GEMINIAI
#define HORALOG_HOST_GEMINIAI "https://generativelanguage.googleapis.com"
#endif
#ifndef HORALOG_HOST_FUNCTIONS
#define HORALOG_HOST_FUNCTIONS ""
#endif

namespace {

// svcFunctions must stay the last enumerator: the array sizes and the range check in CheckService
// follow from it.
constexpr int ServiceCount = TFirebaseServices::svcFunctions + 1;

// Indexed by TCloudService, so the entries must keep the order of the enum; the same holds for
// EnvName.
const char *const DefaultAddress[ServiceCount] = {
    HORALOG_HOST_IDENTITYTOOLKIT, HORALOG_HOST_SECURETOKEN, HORALOG_HOST_FIRESTORE,
    HORALOG_HOST_FIRESTORE_LISTEN, HORALOG_HOST_STORAGE, HORALOG_HOST_VISIONML,
    HORALOG_HOST_GEMINIAI, HORALOG_HOST_FUNCTIONS};

const char *const EnvName[ServiceCount] = {
    "HORALOG_IDENTITYTOOLKIT_URL", "HORALOG_SECURETOKEN_URL", "HORALOG_FIRESTORE_URL",
    "HORALOG_FIRESTORE_LISTEN_URL", "HORALOG_STORAGE_URL", "HORALOG_VISIONML_URL",
    "HORALOG_GEMINIAI_URL", "HORALOG_FUNCTIONS_URL"};

constexpr int DefaultTransferTimeoutMs = 30000;

struct TSettings {
    std::mutex Lock;
    bool Loaded = false;
    std::array<QString, ServiceCount> Address;
    QString ApiKey;
    int TimeoutMs = DefaultTransferTimeoutMs;

    // If a default is refused, this raises before EnsureLoaded has set Loaded, so the next call
    // tries the defaults again.
    void Defaults()
    {
        // An empty default stays empty (the functions host depends on the project).
        for (int i = 0; i < ServiceCount; ++i)
            Address[i] = *DefaultAddress[i] ? TFirebaseServices::CheckedBaseAddress(QString::fromUtf8(DefaultAddress[i]))
                                            : QString();
        ApiKey = QString::fromUtf8(HORALOG_FIREBASE_API_KEY);
        TimeoutMs = DefaultTransferTimeoutMs;
    }

    // Caller holds Lock.
    void EnsureLoaded()
    {
        if (Loaded)
            return;
        Defaults();
        // Set before the environment is read: a bad variable raises in this call, and later calls
        // go on with the defaults instead of raising again.
        Loaded = true;
        ApplyEnvironment();
    }

    // Caller holds Lock. Checks every address first, so a bad one changes nothing.
    void ApplyEnvironment()
    {
        std::array<QString, ServiceCount> next = Address;
        for (int i = 0; i < ServiceCount; ++i) {
            const QString value = qEnvironmentVariable(EnvName[i]);
            // An unset or empty variable leaves the address as it was.
            if (!value.isEmpty())
                next[i] = TFirebaseServices::CheckedBaseAddress(value);
        }
        Address = next;
        if (qEnvironmentVariableIsSet("HORALOG_FIREBASE_API_KEY"))
            ApiKey = qEnvironmentVariable("HORALOG_FIREBASE_API_KEY");
    }
};

// The local static is built on the first call, which the language makes thread-safe, so it does
// not depend on the order of static initialisation.
TSettings &Settings()
{
    static TSettings s;
    return s;
}

void CheckService(TFirebaseServices::TCloudService Service)
{
    // An enum parameter can carry any cast integer, so the range is checked before the value
    // indexes an array.
    if (Service < 0 || Service >= ServiceCount)
        throw EFirebaseConfiguration("Unknown cloud service");
}

} // namespace

bool TFirebaseServices::IsLoopbackHost(const QString &Host)
{
    QString h = Host;
    // An IPv6 host may come in brackets: "[::1]" has 5 characters, and the 3 from index 1 give
    // "::1".
    if (h.startsWith(QLatin1Char('[')) && h.endsWith(QLatin1Char(']')))
        h = h.mid(1, h.size() - 2);
    if (h.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    QHostAddress addr;
    // Only a literal address can pass here. Host names other than "localhost" are not resolved and
    // count as not loopback.
    if (!addr.setAddress(h))
        return false;
    return addr.isLoopback();
}

QString TFirebaseServices::CheckedBaseAddress(const QString &Address)
{
    const QString text = TFirebaseHelpers::RedactURL(Address.trimmed());
    const QUrl url(Address.trimmed(), QUrl::StrictMode);
    if (!url.isValid() || url.isRelative() || url.host().isEmpty())
        throw EFirebaseConfiguration(QStringLiteral("Invalid service address: %1").arg(text));
    // Clients append their path and query to the base as text, so a query or fragment in it would
    // swallow them.
    if (url.hasQuery() || url.hasFragment() || !url.userInfo().isEmpty())
        throw EFirebaseConfiguration(
            QStringLiteral("A service address must not carry a query, fragment or user: %1")
                .arg(url.adjusted(QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::RemoveUserInfo)
                         .toString()));
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("http")) {
        if (!IsLoopbackHost(url.host()))
            throw EFirebaseConfiguration(
                QStringLiteral("Plain http is only allowed for a loopback address: %1").arg(text));
    } else if (scheme != QLatin1String("https")) {
        throw EFirebaseConfiguration(QStringLiteral("Unsupported scheme of service address: %1").arg(text));
    }
    QString normal = url.toString(QUrl::FullyEncoded);
    // Appended paths bring their own leading slash; a base path "/prefix//" is therefore cut to
    // "/prefix".
    while (normal.endsWith(QLatin1Char('/')))
        normal.chop(1);
    return normal;
}

QString TFirebaseServices::BaseAddress(TCloudService Service)
{
    CheckService(Service);
    TSettings &s = Settings();
    std::lock_guard<std::mutex> guard(s.Lock);
    s.EnsureLoaded();
    return s.Address[Service];
}

void TFirebaseServices::SetBaseAddress(TCloudService Service, const QString &Address)
{
    CheckService(Service);
    // Checked before the lock is taken, so a refused address leaves the stored one in place.
    const QString checked = CheckedBaseAddress(Address);
    TSettings &s = Settings();
    std::lock_guard<std::mutex> guard(s.Lock);
    s.EnsureLoaded();
    s.Address[Service] = checked;
}

QString TFirebaseServices::ApiKey()
{
    TSettings &s = Settings();
    std::lock_guard<std::mutex> guard(s.Lock);
    s.EnsureLoaded();
    return s.ApiKey;
}

void TFirebaseServices::SetApiKey(const QString &Key)
{
    TSettings &s = Settings();
    std::lock_guard<std::mutex> guard(s.Lock);
    s.EnsureLoaded();
    s.ApiKey = Key;
}

int TFirebaseServices::TransferTimeoutMs()
{
    TSettings &s = Settings();
    std::lock_guard<std::mutex> guard(s.Lock);
    s.EnsureLoaded();
    return s.TimeoutMs;
}

void TFirebaseServices::SetTransferTimeoutMs(int Ms)
{
    if (Ms <= 0)
        throw EFirebaseConfiguration("The transfer timeout must be positive");
    TSettings &s = Settings();
    std::lock_guard<std::mutex> guard(s.Lock);
    s.EnsureLoaded();
    s.TimeoutMs = Ms;
}

void TFirebaseServices::LoadFromEnvironment()
{
    TSettings &s = Settings();
    std::lock_guard<std::mutex> guard(s.Lock);
    s.EnsureLoaded();
    s.ApplyEnvironment();
}

void TFirebaseServices::ResetToDefaults()
{
    TSettings &s = Settings();
    std::lock_guard<std::mutex> guard(s.Lock);
    s.Defaults();
    // Marks the record as loaded, or the next getter would apply the environment on top of the
    // defaults.
    s.Loaded = true;
}
