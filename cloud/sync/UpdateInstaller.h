#pragma once
// The update check and the download of a new installer.
//
// With a signed-in cloud user the published version is the Firestore document
// "installer"/"activeDe" (string fields "version" and "objName", the installer's object in the
// project's storage bucket); without one it is "/Download/Horalog.json" of the vendor's update
// site ({"version": "..."}), whose installer is the package "/Download/Horalog.zip" (a ZIP with
// exactly one entry).
//
// Nothing downloaded runs unless it was signed by the vendor: every download has a detached CMS
// signature beside it ("<objName>.p7s", "/Download/Horalog.zip.p7s"), which must verify against
// the vendor certificate before the file is opened or made executable. Downloads go into a new
// folder of their own that only this user can enter, so nothing can swap the file between the
// check and the start. The installer starts without a shell; the program is asked to end only
// after the start succeeded.
//
// Called on the main thread only; every request completes there.
#include "cloud/client/Interfaces.h"
#include "data/AuditTypes.h"

#include <QString>

#include <functional>
#include <memory>

class IFirestoreDatabase;
class IFirebaseStorage;
class TSignatureCheck;

class TUpdateInstaller : public std::enable_shared_from_this<TUpdateInstaller> {
public:
    // The result of a check: a newer version and its text, or NewVersionNumber "?" when the
    // check failed, with the reason in Error.
    using TOnVersionCheck =
        std::function<void(bool NewVersionAvailable, const QString &NewVersionNumber, const QString &Error)>;

    // What the installer needs of the program around it; the start-up registers it once.
    struct TEnvironment {
        // The cloud project of the version document and its storage bucket (with or without
        // "gs://").
        QString ProjectID;
        QString Bucket;
        // An audit-trail row with trigger taCloud.
        std::function<void(TAuditImportancy Importancy, const QString &Msg)> Audit;
        // The main window's status bar (error colour).
        std::function<void(const QString &Msg)> ShowStatus;
        // A plain message box.
        std::function<void(const QString &Msg)> ShowMessage;
        // Ends the program; called only after the installer started. Unset: the application's
        // event loop is asked to quit.
        std::function<void()> Terminate;
        // The checker of the downloads' signatures; null: the vendor certificate of the build.
        std::shared_ptr<const TSignatureCheck> Signature;
        // Where the download folders are made; empty: the system's temporary folder.
        QString DownloadRoot;
    };
    static void SetEnvironment(TEnvironment Env);
    static const TEnvironment &Environment();

    // Base address of the vendor's update site: the build setting HORALOG_UPDATE_SITE, replaced
    // by the environment variable HORALOG_UPDATE_SITE_URL (read at the first use, or again by
    // LoadSiteFromEnvironment). An address must pass the checks of the cloud service addresses
    // (https, plain http only for a loopback host); one that does not is not used, and the check
    // without sign-in then fails with the reason. SetSiteAddress raises EFirebaseConfiguration.
    static QString SiteAddress();
    static void SetSiteAddress(const QString &Address);
    static void LoadSiteFromEnvironment();

    // A new object that checks at once; it becomes the current one. Auth null: the update site
    // instead of the cloud.
    static std::shared_ptr<TUpdateInstaller> Create(TOnVersionCheck OnVersionCheck, IFirebaseAuthenticationPtr Auth);
    // The object made last; null before the first.
    static std::shared_ptr<TUpdateInstaller> Current();
    // Forgets the current object (objects with requests under way live until they end).
    static void ResetCurrent();

    // The new-version button: checks again with the current object, or with a new one without
    // callback (Auth: the synchronisation's sign-in, or null), and downloads and starts the
    // installer when the check finds a newer version. Shows that the download began.
    static void DownloadNewVersion(IFirebaseAuthenticationPtr Auth = nullptr);

    // The comparison with this build's version 2.0.2.2511: exactly four parts joined by "."
    // (a part that is no whole number counts 0); newer when major, minor and release together
    // are above 2.0.2, or else when the build number is at least 2512 (build numbers count
    // across versions, so 2.0.1.2600 is newer). False and Valid false for another number of
    // parts.
    static bool IsNewerVersion(const QString &Version, bool *Valid = nullptr);

    ~TUpdateInstaller();
    TUpdateInstaller(const TUpdateInstaller &) = delete;
    TUpdateInstaller &operator=(const TUpdateInstaller &) = delete;

    // The text of the last failure.
    QString Error() const { return fError; }
    // The published version of the last check; "?" after an unreadable one.
    QString ActiveVersion() const { return fActiveVersion; }
    // The installer's storage object of the last check from the cloud.
    QString StorePath() const { return fStorePath; }
    // The installer file of the last download (empty before).
    QString InstallerFileName() const { return fInstallerFN; }

private:
    TUpdateInstaller(TOnVersionCheck OnVersionCheck, IFirebaseAuthenticationPtr Auth);

    // ForDownload: started by DownloadNewVersion; only such a check downloads.
    void Check(bool ForDownload);
    void CheckDone(bool ForDownload);
    void CheckFailed(const QString &Reason);
    void Download();
    void DownloadFromStorage(const QString &Folder);
    void DownloadPackage(const QString &Folder);
    void InstallFromPackage(const QString &PackageFN);
    // Verifies the file's signature file (SignatureProblem: why there is none) and, when it
    // holds, unpacks the package or makes the installer executable and starts it.
    void VerifyAndStart(const QString &FileName, const QString &SignatureFN, const QString &SignatureProblem,
                        bool Package);
    void Start(const QString &FileName);
    // Ends an installation that cannot go on: the audit row (Format filled with the file's path
    // and, when given, the reason) and the status bar (with the file's name).
    void Refuse(const QString &Format, const QString &FileName, const QString &Reason);
    // Why there is no site address (none configured, or one that failed the checks).
    static QString NoSiteReason();
    void Audit(TAuditImportancy Importancy, const QString &Msg) const;
    void ShowStatus(const QString &Msg) const;
    // A new folder of this user alone under the download root; empty (and fError set) on failure.
    QString NewDownloadFolder();

    std::shared_ptr<IFirestoreDatabase> fDatabase;
    std::shared_ptr<IFirebaseStorage> fStorage;
    QString fError;
    TOnVersionCheck fOnVersionCheck;
    QString fActiveVersion;
    QString fStorePath;
    bool fAutoDownload = false;
    QString fInstallerFN;
};
