/*
 * Turns the settings of one project into service objects, built lazily and cached. Settings come
 * straight from the caller or out of a parsed JSON file, and both ways end in the same
 * constructor, which accepts empty values; a getter that needs a value raises when it is empty.
 * The service getters hold fLock from the lookup to the store, and those whose service needs the
 * account object get it through AuthLocked, so they all share one. A setting is read when a
 * service is built, so a setter has to run before the first call of the getter concerned. When a
 * build raises, nothing is cached for that service and the next call tries again.
 */
#include "cloud/client/Configuration.h"

#include "cloud/client/Authentication.h"
#include "cloud/client/Firestore.h"

#include <QFile>
#include <QFileInfo>

namespace {

// Used in error messages only; the file that is opened is the one the caller names.
const char *const ServicesFileName = "Google-Services.json";

// Being noreturn, it lets the code after a failed check rely on the condition. The exception
// unwinds through lock_guard, so raising under fLock releases it.
[[noreturn]] void Raise(const QString &msg) { throw EFirebaseConfiguration(msg); }

// For "client" the text is: "client" missing in Google-Services.json, with the quotes around the
// member name.
QString Missing(const char *what)
{
    return QStringLiteral("\"%1\" missing in %2").arg(QLatin1String(what), QLatin1String(ServicesFileName));
}

QString ArrayEmpty(const char *what)
{
    return QStringLiteral("\"%1\" array empty in %2").arg(QLatin1String(what), QLatin1String(ServicesFileName));
}

// An absent member and one that is not a string both give an empty string, so the caller cannot
// tell them apart from an empty value.
QString Text(const TJSON &obj, const char *member)
{
    const auto it = obj.find(member);
    return it != obj.end() && it->is_string() ? FromStd(it->get<std::string>()) : QString();
}

} // namespace

TFirebaseConfiguration::TFirebaseConfiguration(const QString &ApiKey, const QString &ProjectID,
                                               const QString &Bucket, const QString &FirebaseURL,
                                               const QString &ServerRegion)
    : fApiKey(ApiKey),
      fProjectID(ProjectID),
      fBucket(Bucket),
      fFirebaseURL(FirebaseURL.isEmpty() ? DefaultFirebaseURL(ProjectID) : FirebaseURL),
      fServerRegion(ServerRegion)
{
}

std::shared_ptr<TFirebaseConfiguration> TFirebaseConfiguration::Create(const QString &ApiKey,
                                                                       const QString &ProjectID,
                                                                       const QString &Bucket,
                                                                       const QString &FirebaseURL,
                                                                       const QString &ServerRegion)
{
    return std::make_shared<TFirebaseConfiguration>(ApiKey, ProjectID, Bucket, FirebaseURL, ServerRegion);
}

std::shared_ptr<TFirebaseConfiguration> TFirebaseConfiguration::Create(const QString &GoogleServicesFile)
{
    QFile file(GoogleServicesFile);
    // The message carries the absolute path, so a relative name shows which directory was
    // searched.
    if (!file.exists())
        Raise(QStringLiteral("Open the Firebase Console and store the google-services.json here: %1")
                  .arg(QFileInfo(GoogleServicesFile).absoluteFilePath()));
    if (!file.open(QIODevice::ReadOnly))
        Raise(QStringLiteral("%1 cannot be read: %2").arg(QFileInfo(GoogleServicesFile).absoluteFilePath(),
                                                           file.errorString()));
    const QByteArray text = file.readAll();
    // With false as the last argument the parser does not throw on bad syntax but returns a
    // discarded value, which the next check turns into EFirebaseConfiguration.
    const TJSON json = TJSON::parse(text.constBegin(), text.constEnd(), nullptr, false);
    // A damaged file is outside input, not a programming error: every gap raises.
    if (json.is_discarded() || !json.is_object())
        Raise(QStringLiteral("%1 is not a JSON object").arg(QLatin1String(ServicesFileName)));
    const auto project = json.find("project_info");
    if (project == json.end() || !project->is_object())
        Raise(Missing("project_info"));
    const auto client = json.find("client");
    if (client == json.end() || !client->is_array())
        Raise(Missing("client"));
    if (client->empty())
        Raise(ArrayEmpty("client"));
    // Only the first client entry is read, and below only the first of its keys; front() needs the
    // emptiness check above, as it is undefined on an empty array.
    const TJSON &firstClient = client->front();
    const auto apiKey = firstClient.is_object() ? firstClient.find("api_key") : firstClient.end();
    if (!firstClient.is_object() || apiKey == firstClient.end() || !apiKey->is_array())
        Raise(Missing("api_key"));
    if (apiKey->empty())
        Raise(ArrayEmpty("api_key"));
    // A missing "current_key" gives an empty key, which does not raise here but in Auth() and the
    // getters that need the account object.
    const QString key = apiKey->front().is_object() ? Text(apiKey->front(), "current_key") : QString();
    // An empty "firebase_url" makes the constructor fall back to the default address. The region
    // is fixed here; SetServerRegion can replace it before Functions() is first called.
    return Create(key, Text(*project, "project_id"), Text(*project, "storage_bucket"),
                  Text(*project, "firebase_url"), QStringLiteral("us-central1"));
}

QString TFirebaseConfiguration::DefaultFirebaseURL(const QString &ProjectID)
{
    return QStringLiteral("https://%1-default-rtdb.firebaseio.com").arg(ProjectID);
}

QString TFirebaseConfiguration::ProjectID() const
{
    std::lock_guard<std::mutex> guard(fLock);
    return fProjectID;
}

// The caller must already hold fLock. The mutex is not recursive, so a getter that called Auth()
// instead would lock it twice in one thread.
IFirebaseAuthenticationPtr TFirebaseConfiguration::AuthLocked()
{
    if (!fAuth) {
        if (fApiKey.isEmpty())
            Raise(QStringLiteral("ApiKey is required for Authentication"));
        fAuth = TFirebaseAuthentication::Create(fApiKey);
    }
    return fAuth;
}

IFirebaseAuthenticationPtr TFirebaseConfiguration::Auth()
{
    std::lock_guard<std::mutex> guard(fLock);
    return AuthLocked();
}

IFirestoreDatabasePtr TFirebaseConfiguration::Database(const QString &DatabaseID)
{
    std::lock_guard<std::mutex> guard(fLock);
    // Both checks run on every call, before the lookup, so an empty id never becomes a key in the
    // map.
    if (fProjectID.isEmpty())
        Raise(QStringLiteral("ProjectID is required for Firestore"));
    if (DatabaseID.isEmpty())
        Raise(QStringLiteral("DatabaseID is required for Firestore"));
    auto it = fDatabase.find(DatabaseID);
    if (it != fDatabase.end())
        return it->second;
    // Also raises without an API key, through AuthLocked. The map is filled only after Create
    // returned, so a failure leaves no entry behind.
    IFirestoreDatabasePtr db = TFirestoreDatabase::Create(fProjectID, AuthLocked(), DatabaseID);
    fDatabase.emplace(DatabaseID, db);
    return db;
}

IRealTimeDBPtr TFirebaseConfiguration::RealTimeDB()
{
    std::lock_guard<std::mutex> guard(fLock);
    if (!fRealTimeDB) {
        // The project id is required even when an explicit FirebaseURL was given.
        if (fProjectID.isEmpty())
            Raise(QStringLiteral("ProjectID is required for RealTimeDB"));
        fRealTimeDB = TRealTimeDB::CreateByURL(fFirebaseURL, AuthLocked());
    }
    return fRealTimeDB;
}

IFirebaseFunctionsPtr TFirebaseConfiguration::Functions()
{
    std::lock_guard<std::mutex> guard(fLock);
    if (!fFunctions) {
        if (fProjectID.isEmpty())
            Raise(QStringLiteral("ProjectID is required for Functions"));
        // The region is passed on as stored, even when empty.
        fFunctions = TFirebaseFunctions::Create(fProjectID, AuthLocked(), fServerRegion);
    }
    return fFunctions;
}

IVisionMLPtr TFirebaseConfiguration::VisionML()
{
    std::lock_guard<std::mutex> guard(fLock);
    if (!fVisionML) {
        if (fProjectID.isEmpty())
            Raise(QStringLiteral("ProjectID is required for VisionML"));
        if (fApiKey.isEmpty())
            Raise(QStringLiteral("ApiKey is required for VisionML"));
        // The region is a constant here, so SetServerRegion has no influence on this service.
        fVisionML = std::make_shared<TVisionML>(fProjectID, fApiKey, AuthLocked(), QStringLiteral("us-central1"));
    }
    return fVisionML;
}

IGeminiAIPtr TFirebaseConfiguration::GeminiAI(const QString &ApiKey, const QString &Model)
{
    std::lock_guard<std::mutex> guard(fLock);
    // Neither argument is checked, and no project setting or account object is involved.
    if (!fGeminiAI)
        fGeminiAI = std::make_shared<TGeminiAI>(ApiKey, Model);
    return fGeminiAI;
}

IFirebaseStoragePtr TFirebaseConfiguration::Storage()
{
    std::lock_guard<std::mutex> guard(fLock);
    if (!fStorage) {
        // Checked only while no storage object exists; clearing the bucket later does not make
        // this getter raise.
        if (fBucket.isEmpty())
            Raise(QStringLiteral("Bucket is required for Storage"));
        fStorage = TFirebaseStorage::Create(fBucket, AuthLocked());
    }
    return fStorage;
}

void TFirebaseConfiguration::SetBucket(const QString &Bucket)
{
    std::lock_guard<std::mutex> guard(fLock);
    fBucket = Bucket;
}

void TFirebaseConfiguration::SetFirebaseURL(const QString &FirebaseURL)
{
    std::lock_guard<std::mutex> guard(fLock);
    // Stored as given: unlike in the constructor, an empty address is not replaced by the default.
    fFirebaseURL = FirebaseURL;
}

void TFirebaseConfiguration::SetServerRegion(const QString &ServerRegion)
{
    std::lock_guard<std::mutex> guard(fLock);
    fServerRegion = ServerRegion;
}

QString TFirebaseConfiguration::ServerRegion() const
{
    std::lock_guard<std::mutex> guard(fLock);
    return fServerRegion;
}

QString TFirebaseConfiguration::Bucket() const
{
    // The returned copy is made before the guard releases the lock, so a concurrent SetBucket
    // cannot change it midway.
    std::lock_guard<std::mutex> guard(fLock);
    return fBucket;
}

QString TFirebaseConfiguration::FirebaseURL() const
{
    std::lock_guard<std::mutex> guard(fLock);
    return fFirebaseURL;
}

QString TFirebaseConfiguration::GetLibVersionInfo()
{
    return QString::asprintf("Kavro V%d.%d.%d.%d", 1, 7, 1, 657);
}

QString TFirebaseConfiguration::GetLibLicenseInfo()
{
    return QStringLiteral("Kavro cloud client library, licensed for use within Horalog only");
}
