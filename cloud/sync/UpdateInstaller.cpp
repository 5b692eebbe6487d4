/*
 * Finds out whether a newer program version is published and, on request, downloads, verifies and
 * starts its installer. Check asks Firestore when the object was made with a sign-in, otherwise
 * the update site; a readable answer from either goes to CheckDone. Download picks the matching
 * source, and both routes fetch the file and then its detached signature before VerifyAndStart,
 * the one gate ahead of Start. The requests are asynchronous, so their callbacks hold shared
 * pointers that keep the object and its open files alive. Settings, site address and current
 * object sit in one static state, and SetEnvironment must run before an object is created.
 */
#include "cloud/sync/UpdateInstaller.h"

#include "base/FormatText.h"
#include "base/RunProgram.h"
#include "base/ZipArchive.h"
#include "cloud/client/Errors.h"
#include "cloud/client/FirebaseHelpers.h"
#include "cloud/client/Firestore.h"
#include "cloud/client/FirestoreInterfaces.h"
#include "cloud/client/Services.h"
#include "cloud/client/Storage.h"
#include "cloud/sync/CloudStrings.h"
#include "data/Version.h"
#include "platform/SignatureCheck.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMetaObject>
#include <QTemporaryDir>

#include <exception>

#ifndef HORALOG_UPDATE_SITE
#define HORALOG_UPDATE_SITE ""
#endif

namespace {

// Both paths are appended to the site address as they stand, hence the leading slash. PackagePath
// also yields the remote name of the signature, so the two cannot drift apart.
const QString VersionFilePath = QStringLiteral("/Download/Horalog.json");
const QString PackagePath = QStringLiteral("/Download/Horalog.zip");
const QStringList VersionDocument = {QStringLiteral("installer"), QStringLiteral("activeDe")};

// A downloaded file is readable and writable by this user only until its signature held.
constexpr QFile::Permissions PrivateFile = QFile::ReadOwner | QFile::WriteOwner;
constexpr QFile::Permissions PrivateProgram = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;

QString ExceptionText(const std::exception &e) { return QString::fromUtf8(e.what()); }

struct TState {
    TUpdateInstaller::TEnvironment Env;
    // Tells "not read yet" from "read, but no usable address"; an empty Site alone could mean
    // either.
    bool SiteLoaded = false;
    QString Site;
    QString SiteProblem; // why the configured address is not used
    std::shared_ptr<TUpdateInstaller> Current;
};

TState &State()
{
    // Built on first use, so no caller can meet it before its construction, whatever the order of
    // static initialisation.
    static TState s;
    return s;
}

// A file of the download folder, created empty for this user alone. Null (and Error set) when
// it cannot be made.
std::shared_ptr<QFile> NewPrivateFile(const QString &FileName, QString *Error)
{
    // Shared because the file has to outlive the function that starts the download: it is returned
    // open for writing, and the callbacks keep it until the data has arrived.
    auto file = std::make_shared<QFile>(FileName);
    // NewOnly: the folder is new and ours, so an existing name means something is wrong.
    if (!file->open(QIODevice::WriteOnly | QIODevice::NewOnly) || !file->setPermissions(PrivateFile)) {
        *Error = CloudText::DownloadFileFailed.arg(QDir::toNativeSeparators(FileName), file->errorString());
        file->remove();
        return nullptr;
    }
    return file;
}

// The name an object's file gets in the download folder: its last path element, never one that
// leaves the folder.
QString LocalNameOf(const QString &ObjectName)
{
    // The backslash is replaced as well because it separates folders on Windows: a last element
    // "a\b.exe" becomes "a_b.exe" and stays one file name.
    QString name = TStorageObject::GetObjectNameWithoutPath(ObjectName);
    name.replace(QLatin1Char('\\'), QLatin1Char('_'));
    // An empty name would denote the folder itself and ".." its parent, so these get a fixed name
    // instead.
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        name = QStringLiteral("HoralogSetup");
    return name;
}

} // namespace

// ---------------------------------------------------------------- settings

void TUpdateInstaller::SetEnvironment(TEnvironment Env) { State().Env = std::move(Env); }

const TUpdateInstaller::TEnvironment &TUpdateInstaller::Environment() { return State().Env; }

void TUpdateInstaller::LoadSiteFromEnvironment()
{
    TState &s = State();
    // Set before the address is checked, so a rejected address counts as loaded too and
    // SiteAddress does not evaluate it again on each call.
    s.SiteLoaded = true;
    s.SiteProblem.clear();
    // A variable that holds only blanks counts as unset, and the build setting then applies.
    QString site = qEnvironmentVariable("HORALOG_UPDATE_SITE_URL").trimmed();
    if (site.isEmpty())
        site = QString::fromUtf8(HORALOG_UPDATE_SITE).trimmed();
    try {
        s.Site = site.isEmpty() ? QString() : TFirebaseServices::CheckedBaseAddress(site);
    } catch (const std::exception &e) {
        // Not used at all rather than used in part: the check then names the problem.
        s.Site.clear();
        s.SiteProblem = ExceptionText(e);
    }
}

QString TUpdateInstaller::SiteAddress()
{
    if (!State().SiteLoaded)
        LoadSiteFromEnvironment();
    return State().Site;
}

void TUpdateInstaller::SetSiteAddress(const QString &Address)
{
    // The check may throw, so it runs before the state is touched: after a refused address the
    // previous one and its problem text are still in place. A blank address is accepted and means
    // that there is no site.
    const QString checked = Address.trimmed().isEmpty() ? QString() : TFirebaseServices::CheckedBaseAddress(Address);
    TState &s = State();
    s.SiteLoaded = true;
    s.Site = checked;
    s.SiteProblem.clear();
}

QString TUpdateInstaller::NoSiteReason()
{
    // Called for its side effect: it loads the address if that has not happened yet, and only then
    // is SiteProblem meaningful.
    SiteAddress();
    return State().SiteProblem.isEmpty() ? CloudText::NoUpdateSite
                                         : FormatText(CloudText::InvalidUpdateSite, {State().SiteProblem});
}

// ---------------------------------------------------------------- objects

TUpdateInstaller::TUpdateInstaller(TOnVersionCheck OnVersionCheck, IFirebaseAuthenticationPtr Auth)
    : fOnVersionCheck(std::move(OnVersionCheck))
{
    // Whether fDatabase is set decides the source for the object's whole life: Check and Download
    // both branch on it, so version and installer come from the same place.
    if (Auth)
        fDatabase = TFirestoreDatabase::Create(Environment().ProjectID, Auth);
}

TUpdateInstaller::~TUpdateInstaller() = default;

std::shared_ptr<TUpdateInstaller> TUpdateInstaller::Create(TOnVersionCheck OnVersionCheck,
                                                           IFirebaseAuthenticationPtr Auth)
{
    // The constructor is private, which rules out make_shared. Check uses shared_from_this, which
    // needs an owning shared_ptr, so the first check can start only here and not in the
    // constructor.
    std::shared_ptr<TUpdateInstaller> obj(new TUpdateInstaller(std::move(OnVersionCheck), std::move(Auth)));
    State().Current = obj;
    obj->Check(false);
    return obj;
}

std::shared_ptr<TUpdateInstaller> TUpdateInstaller::Current() { return State().Current; }

void TUpdateInstaller::ResetCurrent() { State().Current.reset(); }

void TUpdateInstaller::DownloadNewVersion(IFirebaseAuthenticationPtr Auth)
{
    std::shared_ptr<TUpdateInstaller> obj = Current();
    if (!obj)
        obj = Create(nullptr, std::move(Auth));
    // Set before Check because CheckDone reads it when the answer arrives. A freshly created
    // object has two checks under way here, the one from Create with ForDownload false and this
    // one; only this one may lead to a download.
    obj->fAutoDownload = true;
    obj->Check(true);
    if (Environment().ShowMessage)
        Environment().ShowMessage(CloudText::DownloadStarted);
}

bool TUpdateInstaller::IsNewerVersion(const QString &Version, bool *Valid)
{
    const QStringList parts = Version.split(QLatin1Char('.'));
    if (Valid)
        *Valid = parts.size() == 4;
    if (parts.size() != 4)
        return false;
    qint64 n[4];
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        n[i] = parts[i].toLongLong(&ok);
        // A part so large that the sum could overflow is no number of ours either.
        if (!ok || n[i] < -1000000000LL || n[i] > 1000000000LL)
            n[i] = 0;
    }
    // Weighted so that one comparison covers three parts: 2.0.3 gives 2000003 and 2.1.0 gives
    // 2001000. The order holds as long as minor and release stay below 1000. With parts limited to
    // 1000000000 the sum stays near 10^15, well within 64 bits.
    const qint64 published = n[0] * 1000000 + n[1] * 1000 + n[2];
    const qint64 own = qint64(HLVersionMajor) * 1000000 + HLVersionMinor * 1000 + HLVersionRelease;
    if (published > own)
        return true;
    // Reached when the first three parts are equal or lower. Against 2.0.2.2511, "2.0.2.2512" is
    // newer by its build number and "2.0.2.2511" is not.
    return n[3] > HLVersionBuild;
}

// ---------------------------------------------------------------- the check

void TUpdateInstaller::Check(bool ForDownload)
{
    std::shared_ptr<TUpdateInstaller> self = shared_from_this();
    if (fDatabase) {
        fDatabase->Get(
            VersionDocument, {},
            [self, ForDownload](const QString &, IFirestoreDocumentsPtr Docs) {
                // Only one document is an answer; anything else is no result at all.
                if (!Docs || Docs->Count() != 1) {
                    self->fError = Docs ? QStringLiteral("The version query returned %1 documents").arg(Docs->Count())
                                        : QStringLiteral("Version document not found");
                    return;
                }
                try {
                    const IFirestoreDocumentPtr doc = Docs->Document(0);
                    // An empty version is not caught here: split makes a single part of it, so
                    // CheckDone reports it as an invalid format.
                    self->fActiveVersion = doc->GetStringValueDef(QStringLiteral("version"), QString());
                    self->fStorePath = doc->GetStringValueDef(QStringLiteral("objName"), QString());
                } catch (const std::exception &e) {
                    self->CheckFailed(ExceptionText(e));
                    return;
                }
                self->CheckDone(ForDownload);
            },
            [self](const QString &, const QString &ErrMsg) { self->CheckFailed(ErrMsg); });
        return;
    }
    const QString site = SiteAddress();
    if (site.isEmpty()) {
        // Reported like a failed request, but never from within the caller's own call.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [self] { self->CheckFailed(NoSiteReason()); }, Qt::QueuedConnection);
        return;
    }
    // SimpleDownload gets only the raw pointer, so both callbacks capture the buffer, the failure
    // one solely to keep it alive until the request has ended.
    auto buffer = std::make_shared<QBuffer>();
    buffer->open(QIODevice::WriteOnly);
    TFirebaseHelpers::SimpleDownload(
        site + VersionFilePath, buffer.get(),
        [self, buffer, ForDownload](const QString &) {
            const QByteArray &text = buffer->data();
            // The last argument turns parse exceptions off. Unreadable text yields a value that is
            // no object, version stays empty, and CheckDone reports it as invalid.
            const TJSON json = TJSON::parse(text.begin(), text.end(), nullptr, false);
            QString version;
            if (json.is_object() && json.contains("version") && json.at("version").is_string())
                version = QString::fromStdString(json.at("version").get<std::string>());
            self->fActiveVersion = version;
            self->CheckDone(ForDownload);
        },
        [self, buffer](const QString &, const QString &ErrMsg) { self->CheckFailed(ErrMsg); });
}

void TUpdateInstaller::CheckFailed(const QString &Reason)
{
    fError = Reason;
    fActiveVersion = QStringLiteral("?");
    // The callback may be empty: DownloadNewVersion creates its object without one, and the reason
    // is then available through Error only.
    if (fOnVersionCheck)
        fOnVersionCheck(false, fActiveVersion, fError);
}

void TUpdateInstaller::CheckDone(bool ForDownload)
{
    bool valid = false;
    const bool newer = IsNewerVersion(fActiveVersion, &valid);
    if (!valid) {
        // The message is built before fActiveVersion is overwritten, otherwise it would name "?"
        // instead of the text that was published.
        fError = QStringLiteral("Invalid version format in ") + fActiveVersion;
        fActiveVersion = QStringLiteral("?");
    }
    // All three must hold: ForDownload keeps a plain check from downloading, and fAutoDownload,
    // cleared by Download, lets one request download once even if several checks answer. When a
    // download begins, the version callback is not called for this check.
    if (newer && ForDownload && fAutoDownload) {
        Download();
        return;
    }
    // An earlier failure is no reason of this result.
    if (fOnVersionCheck)
        fOnVersionCheck(newer, fActiveVersion, valid ? QString() : fError);
}

// ---------------------------------------------------------------- the download

QString TUpdateInstaller::NewDownloadFolder()
{
    const QString root = Environment().DownloadRoot.isEmpty() ? QDir::tempPath() : Environment().DownloadRoot;
    // mkdtemp: a new folder with mode 0700. It stays after the program ended, for the installer.
    QTemporaryDir dir(QDir(root).filePath(QStringLiteral("HoralogUpdate-XXXXXX")));
    if (!dir.isValid()) {
        fError = CloudText::DownloadFolderFailed.arg(dir.errorString());
        return QString();
    }
    // Without this the destructor of dir would delete the folder on return, before a file could be
    // placed in it.
    dir.setAutoRemove(false);
    return dir.path();
}

void TUpdateInstaller::Download()
{
    // Cleared before anything can fail, so a failed attempt is not repeated by a later answer; the
    // next download needs another DownloadNewVersion.
    fAutoDownload = false;
    const QString folder = NewDownloadFolder();
    if (folder.isEmpty())
        return;
    if (fDatabase)
        DownloadFromStorage(folder);
    else
        DownloadPackage(folder);
}

// Runs as a chain of callbacks: look up the object, stream it into the private file, fetch the
// signature, verify. fStorage is a member because the signature request is made from inside a
// callback, long after this function returned.
void TUpdateInstaller::DownloadFromStorage(const QString &Folder)
{
    std::shared_ptr<TUpdateInstaller> self = shared_from_this();
    // The installer objects are readable without a token.
    fStorage = TFirebaseStorage::Create(Environment().Bucket, nullptr);
    const QString objName = fStorePath;
    const QString fileName = QDir(Folder).filePath(LocalNameOf(objName));
    // The local signature name follows the local file name, while the remote one is derived from
    // the full object name; the two differ when LocalNameOf has changed something.
    const QString sigName = TSignatureCheck::SignatureFileFor(fileName);
    fStorage->Get(
        objName,
        [self, fileName, sigName, objName](IStorageObjectPtr Obj) {
            std::shared_ptr<QFile> file = NewPrivateFile(fileName, &self->fError);
            if (!file)
                return;
            Obj->DownloadToStream(
                file.get(),
                [self, file, fileName, sigName, objName](IStorageObjectPtr) {
                    // Closing writes out buffered data, so the verification reads the complete
                    // file by its name.
                    file->close();
                    std::shared_ptr<QFile> sig = NewPrivateFile(sigName, &self->fError);
                    if (!sig)
                        return;
                    self->fStorage->GetAndDownload(
                        TSignatureCheck::SignatureFileFor(objName), sig.get(),
                        [self, sig, fileName, sigName](IStorageObjectPtr) {
                            sig->close();
                            self->VerifyAndStart(fileName, sigName, QString(), false);
                        },
                        [self, sig, fileName, sigName](const TObjectName &, const QString &ErrMsg) {
                            // The empty signature file is removed, but the chain goes on:
                            // VerifyAndStart refuses because of the reason given, which puts the
                            // missing signature into the audit trail.
                            sig->remove();
                            self->VerifyAndStart(fileName, sigName, CloudText::SignatureNotLoaded.arg(ErrMsg), false);
                        });
                },
                [self, file](IStorageObjectPtr, const QString &ErrMsg) {
                    file->remove();
                    self->fError = ErrMsg;
                });
        },
        [self](const TObjectName &, const QString &ErrMsg) { self->fError = ErrMsg; });
}

// The counterpart of DownloadFromStorage for the update site, with the same order of file,
// signature and verification. It passes Package as true, so that the verified ZIP is unpacked
// rather than started.
void TUpdateInstaller::DownloadPackage(const QString &Folder)
{
    std::shared_ptr<TUpdateInstaller> self = shared_from_this();
    const QString site = SiteAddress();
    if (site.isEmpty()) {
        fError = NoSiteReason();
        return;
    }
    const QString packageFN = QDir(Folder).filePath(
        QStringLiteral("HLI") + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddhhmmss")) +
        QStringLiteral(".zip"));
    const QString sigName = TSignatureCheck::SignatureFileFor(packageFN);
    std::shared_ptr<QFile> file = NewPrivateFile(packageFN, &fError);
    if (!file)
        return;
    TFirebaseHelpers::SimpleDownload(
        site + PackagePath, file.get(),
        [self, file, site, packageFN, sigName](const QString &) {
            // Closed before the signature is requested, so the package is completely written by
            // the time VerifyAndStart opens it.
            file->close();
            std::shared_ptr<QFile> sig = NewPrivateFile(sigName, &self->fError);
            if (!sig)
                return;
            TFirebaseHelpers::SimpleDownload(
                site + TSignatureCheck::SignatureFileFor(PackagePath), sig.get(),
                [self, sig, packageFN, sigName](const QString &) {
                    sig->close();
                    self->VerifyAndStart(packageFN, sigName, QString(), true);
                },
                [self, sig, packageFN, sigName](const QString &, const QString &ErrMsg) {
                    sig->remove();
                    self->VerifyAndStart(packageFN, sigName, CloudText::SignatureNotLoaded.arg(ErrMsg), true);
                });
        },
        [self, file](const QString &, const QString &ErrMsg) {
            file->remove();
            self->fError = ErrMsg;
        });
}

void TUpdateInstaller::VerifyAndStart(const QString &FileName, const QString &SignatureFN,
                                      const QString &SignatureProblem, bool Package)
{
    QString reason = SignatureProblem;
    // Starts as false and becomes true only through VerifyFile. A SignatureProblem skips that
    // call, so a file without a signature always ends in Refuse.
    bool verified = false;
    if (reason.isEmpty()) {
        // A copy of the shared pointer, not a reference into the environment, so the checker lives
        // until the verification is over.
        const std::shared_ptr<const TSignatureCheck> configured = Environment().Signature;
        if (configured) {
            verified = configured->VerifyFile(FileName, SignatureFN, &reason);
        } else {
            const TSignatureCheck builtIn;
            verified = builtIn.VerifyFile(FileName, SignatureFN, &reason);
        }
    }
    if (!verified) {
        Refuse(CloudText::InstallerSignatureInvalid, FileName, reason);
        return;
    }
    if (Package)
        InstallFromPackage(FileName);
    else
        Start(FileName);
}

void TUpdateInstaller::InstallFromPackage(const QString &PackageFN)
{
    // The package's own folder is reused, so the unpacked installer stays in the private download
    // folder.
    const QString folder = QFileInfo(PackageFN).absolutePath();
    QString installer;
    try {
        TZipReader zip(PackageFN);
        // Both an empty archive and one with several entries are refused, since it would not be
        // clear which file to start.
        if (zip.FileCount() != 1) {
            Refuse(CloudText::FileNotFound, PackageFN, QString());
            return;
        }
        installer = zip.Extract(zip.FileNames().first(), folder);
        QFile::setPermissions(installer, PrivateFile);
    } catch (const std::exception &e) {
        Refuse(CloudText::PackageUnreadable, PackageFN, ExceptionText(e));
        return;
    }
    Start(installer);
}

void TUpdateInstaller::Start(const QString &FileName)
{
    // Recorded before the checks below, so InstallerFileName also names an installer that could
    // not be started.
    fInstallerFN = FileName;
    const QFileInfo info(FileName);
    if (!info.exists() || !info.isFile()) {
        Refuse(CloudText::FileNotFound, FileName, QString());
        return;
    }
    try {
        // Executable only now, after its signature held.
        if (!QFile::setPermissions(FileName, PrivateProgram))
            throw EOSError("die Datei kann nicht ausführbar gemacht werden");
        RunProgram(info.absoluteFilePath(), {});
    } catch (const std::exception &e) {
        Refuse(CloudText::InstallerNotStarted, FileName, ExceptionText(e));
        return;
    }
    // Reached only if RunProgram did not throw. The queued quit runs when control is back in the
    // event loop, after the download callbacks have unwound.
    if (Environment().Terminate)
        Environment().Terminate();
    else
        QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit, Qt::QueuedConnection);
}

// Format is filled by FormatText with a single argument, so file and reason are first merged into
// one text, such as "/tmp/x/setup (reason)".
void TUpdateInstaller::Refuse(const QString &Format, const QString &FileName, const QString &Reason)
{
    const QString file = QDir::toNativeSeparators(FileName);
    // The two-argument form of arg replaces both markers in one pass, so a "%2" inside the path is
    // not mistaken for a marker.
    fError = FormatText(Format, {Reason.isEmpty() ? file : QStringLiteral("%1 (%2)").arg(file, Reason)});
    Audit(iError, fError);
    // The status bar has room for the file's name; the audit row keeps the path and the reason.
    ShowStatus(FormatText(Format, {QFileInfo(FileName).fileName()}));
}

void TUpdateInstaller::Audit(TAuditImportancy Importancy, const QString &Msg) const
{
    // Without a registered audit function the text goes to the log and Importancy is dropped, so a
    // refusal still leaves a trace.
    if (Environment().Audit)
        Environment().Audit(Importancy, Msg);
    else
        TFirebaseHelpers::Log(Msg);
}

void TUpdateInstaller::ShowStatus(const QString &Msg) const
{
    if (Environment().ShowStatus)
        Environment().ShowStatus(Msg);
}
