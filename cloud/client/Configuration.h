#pragma once
// The entry point of the cloud client: the settings of one cloud project (web API key, project
// id, storage bucket, realtime-database address, server region) and the service objects made
// from them on first use and kept for later calls. Every operation may be called on any thread:
// the first use of a service is guarded, so two threads asking at once get the same object.
#include "cloud/client/FirebaseFunctions.h"
#include "cloud/client/FirestoreInterfaces.h"
#include "cloud/client/GeminiAI.h"
#include "cloud/client/Interfaces.h"
#include "cloud/client/RealTimeDB.h"
#include "cloud/client/Storage.h"
#include "cloud/client/VisionML.h"

#include <map>
#include <mutex>

class IFirebaseConfiguration {
public:
    virtual ~IFirebaseConfiguration() = default;
    virtual QString ProjectID() const = 0;
    // The account service of the project, made from the web API key.
    virtual IFirebaseAuthenticationPtr Auth() = 0;
    // One database object per database id, made with the project id and Auth().
    virtual IFirestoreDatabasePtr Database(const QString &DatabaseID = QStringLiteral("(default)")) = 0;
    // The object storage of the bucket, with Auth(). Raises EFirebaseConfiguration "Bucket is
    // required for Storage" without a bucket.
    virtual IFirebaseStoragePtr Storage() = 0;
    // Replaces the stored bucket; a service already made keeps the old one.
    virtual void SetBucket(const QString &Bucket) = 0;
    // The realtime database at the configuration's FirebaseURL, with Auth().
    virtual IRealTimeDBPtr RealTimeDB() = 0;
    // The cloud functions of the project in the server region, with Auth().
    virtual IFirebaseFunctionsPtr Functions() = 0;
    // The image annotation client with the project id, the region "us-central1", Auth() and the
    // API key.
    virtual IVisionMLPtr VisionML() = 0;
    // The generative AI client with the given key and model; later calls get the first client,
    // whatever they pass.
    virtual IGeminiAIPtr GeminiAI(const QString &ApiKey, const QString &Model) = 0;
};
using IFirebaseConfigurationPtr = std::shared_ptr<IFirebaseConfiguration>;

class TFirebaseConfiguration : public IFirebaseConfiguration {
public:
    // An empty FirebaseURL is replaced by the project's default realtime-database address.
    TFirebaseConfiguration(const QString &ApiKey, const QString &ProjectID, const QString &Bucket = QString(),
                           const QString &FirebaseURL = QString(), const QString &ServerRegion = QString());
    static std::shared_ptr<TFirebaseConfiguration> Create(const QString &ApiKey, const QString &ProjectID,
                                                          const QString &Bucket = QString(),
                                                          const QString &FirebaseURL = QString(),
                                                          const QString &ServerRegion = QString());
    // Reads the project's configuration file in the form the cloud console exports
    // ("google-services.json"); raises EFirebaseConfiguration when it is missing or incomplete.
    static std::shared_ptr<TFirebaseConfiguration> Create(const QString &GoogleServicesFile);

    QString ProjectID() const override;
    // Raises EFirebaseConfiguration "ApiKey is required for Authentication" without a key.
    IFirebaseAuthenticationPtr Auth() override;
    // Raises EFirebaseConfiguration "ProjectID is required for Firestore" or "DatabaseID is
    // required for Firestore" when one is empty.
    IFirestoreDatabasePtr Database(const QString &DatabaseID = QStringLiteral("(default)")) override;
    IFirebaseStoragePtr Storage() override;
    void SetBucket(const QString &Bucket) override;
    // Raises EFirebaseConfiguration "ProjectID is required for RealTimeDB" without a project id,
    // and for a FirebaseURL that is not https (or http to a loopback host).
    IRealTimeDBPtr RealTimeDB() override;
    // Raises EFirebaseConfiguration "ProjectID is required for Functions" without a project id.
    IFirebaseFunctionsPtr Functions() override;
    // Raises EFirebaseConfiguration "ProjectID is required for VisionML" or "ApiKey is required
    // for VisionML" when one is empty.
    IVisionMLPtr VisionML() override;
    IGeminiAIPtr GeminiAI(const QString &ApiKey, const QString &Model) override;

    // Replace the stored setting only; services already made keep the old one.
    void SetFirebaseURL(const QString &FirebaseURL);
    void SetServerRegion(const QString &ServerRegion);
    QString ServerRegion() const;
    QString Bucket() const;
    QString FirebaseURL() const;

    static QString GetLibVersionInfo();
    static QString GetLibLicenseInfo();

    // The realtime-database address a project has when none is given.
    static QString DefaultFirebaseURL(const QString &ProjectID);

private:
    IFirebaseAuthenticationPtr AuthLocked();

    mutable std::mutex fLock; // guards everything below
    QString fApiKey;          // a secret: never logged
    QString fProjectID;
    QString fBucket;
    QString fFirebaseURL;
    QString fServerRegion;
    IFirebaseAuthenticationPtr fAuth;
    std::map<QString, IFirestoreDatabasePtr> fDatabase;
    IRealTimeDBPtr fRealTimeDB;
    IFirebaseStoragePtr fStorage;
    IFirebaseFunctionsPtr fFunctions;
    IVisionMLPtr fVisionML;
    IGeminiAIPtr fGeminiAI;
};
