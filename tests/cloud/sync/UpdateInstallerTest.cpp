// The update check and the installer download without cloud sign-in: the version file and the
// package of the vendor's update site, served by the storage test server. What is downloaded
// runs only when its signature holds; every refusal is audited and shown, and nothing starts.
#include "tests/cloud/sync/UpdateTestSupport.h"

#include "cloud/client/Errors.h"
#include "cloud/sync/CloudStrings.h"
#include "tests/support/StorageTestServer.h"

using namespace UpdateTest;
using CoreFixtures::WaitUntil;
using TestSupport::TStorageTestServer;

namespace {

QByteArray VersionFile(const char *Version) { return QByteArray("{\"version\":\"") + Version + "\"}"; }

class UpdateSite : public InstallerFixture {
protected:
    void SetUp() override
    {
        InstallerFixture::SetUp();
        TUpdateInstaller::SetSiteAddress(Server.BaseUrl());
    }

    void TearDown() override
    {
        InstallerFixture::TearDown();
        TUpdateInstaller::SetSiteAddress(QString());
    }

    // A check with a recorder as its handler; waits for its result.
    struct TResult {
        bool Newer = false;
        QString Number, Error;
        int Calls = 0;
    };
    TResult CheckOnce()
    {
        auto result = std::make_shared<TResult>();
        TUpdateInstaller::Create(
            [result](bool Newer, const QString &Number, const QString &Error) {
                result->Newer = Newer;
                result->Number = Number;
                result->Error = Error;
                ++result->Calls;
            },
            nullptr);
        EXPECT_TRUE(WaitUntil([&] { return result->Calls > 0; }));
        return *result;
    }

    int RequestsFor(const QByteArray &Path) const
    {
        int n = 0;
        for (const auto &r : Server.Requests())
            n += r.Path() == Path;
        return n;
    }

    // Puts the package and, when given, its signature on the site with a newer version.
    void Publish(const QByteArray &Package, const QByteArray &Signature)
    {
        Server.PutSiteFile(QStringLiteral("/Download/Horalog.json"), VersionFile("2.0.3.2530"));
        Server.PutSiteFile(QStringLiteral("/Download/Horalog.zip"), Package);
        if (!Signature.isNull())
            Server.PutSiteFile(QStringLiteral("/Download/Horalog.zip.p7s"), Signature);
    }

    TStorageTestServer Server;
};

} // namespace

TEST(UpdateVersion, BuildNumbersCountAcrossVersionsAndOnlyFourPartsAreAVersion)
{
    const struct {
        const char *version;
        bool newer, valid;
    } cases[] = {
        {"2.0.2.2511", false, true}, // this build
        {"2.0.2.2512", true, true},  {"2.0.3.0", true, true},    {"2.1.0.0", true, true},
        {"3.0.0.0", true, true},     {"2.0.1.2600", true, true}, // the build number alone decides
        {"2.0.1.2511", false, true}, {"1.9.999.2000", false, true}, {"2.0.2.abc", false, true},
        {"x.y.z.2512", true, true},  {"2.0.2.99999999999999999999", false, true},
        {"2.1", false, false},       {"", false, false},         {"2.0.2.2512.1", false, false},
        {"2.0.2", false, false},
    };
    for (const auto &c : cases) {
        bool valid = !c.valid;
        EXPECT_EQ(TUpdateInstaller::IsNewerVersion(QString::fromLatin1(c.version), &valid), c.newer) << c.version;
        EXPECT_EQ(valid, c.valid) << c.version;
    }
}

TEST_F(UpdateSite, TheVersionFileDecidesAndAnUnreadableVersionReachesTheHandlerAsQuestionMark)
{
    const struct {
        QByteArray file;
        bool newer;
        const char *number, *error;
    } cases[] = {
        {VersionFile("2.0.2.2511"), false, "2.0.2.2511", ""},
        {VersionFile("2.0.1.2600"), true, "2.0.1.2600", ""},
        {VersionFile("2.1"), false, "?", "Invalid version format in 2.1"},
        {"{\"other\":\"2.0.3.0\"}", false, "?", "Invalid version format in "},
        {"not json", false, "?", "Invalid version format in "},
    };
    for (const auto &c : cases) {
        Server.PutSiteFile(QStringLiteral("/Download/Horalog.json"), c.file);
        const TResult r = CheckOnce();
        EXPECT_EQ(r.Newer, c.newer) << c.file.constData();
        EXPECT_EQ(r.Number, QString::fromLatin1(c.number)) << c.file.constData();
        EXPECT_EQ(r.Error, QString::fromLatin1(c.error)) << c.file.constData();
        EXPECT_EQ(TUpdateInstaller::Current()->ActiveVersion(), QString::fromLatin1(c.number));
    }
    // A check downloads nothing by itself.
    EXPECT_EQ(RequestsFor("/Download/Horalog.zip"), 0);
}

TEST_F(UpdateSite, AFailedRequestReachesTheHandlerAsQuestionMarkWithItsReason)
{
    // Missing file (404), a server fault, and no site configured at all.
    const TResult missing = CheckOnce();
    EXPECT_FALSE(missing.Newer);
    EXPECT_EQ(missing.Number, "?");
    EXPECT_TRUE(missing.Error.contains(QLatin1String("Not Found"))) << missing.Error.toStdString();

    Server.PutSiteFile(QStringLiteral("/Download/Horalog.json"), VersionFile("2.0.3.0"));
    Server.InjectFault(TStorageTestServer::ServerError);
    const TResult fault = CheckOnce();
    EXPECT_EQ(fault.Number, "?");
    EXPECT_FALSE(fault.Error.isEmpty());

    TUpdateInstaller::SetSiteAddress(QString());
    const TResult noSite = CheckOnce();
    EXPECT_EQ(noSite.Number, "?");
    EXPECT_EQ(noSite.Error, CloudText::NoUpdateSite);
    EXPECT_EQ(noSite.Calls, 1);
}

TEST_F(UpdateSite, TheEnvironmentReplacesTheSiteAndAnAddressThatFailsTheChecksIsNotUsed)
{
    const struct {
        const char *env, *site;
    } cases[] = {
        {"http://127.0.0.1:8080/", "http://127.0.0.1:8080"},
        {"https://updates.example.org/horalog/", "https://updates.example.org/horalog"},
        {"http://updates.example.org", ""}, // plain http over a network
        {"ftp://updates.example.org", ""},
    };
    for (const auto &c : cases) {
        qputenv("HORALOG_UPDATE_SITE_URL", c.env);
        TUpdateInstaller::LoadSiteFromEnvironment();
        EXPECT_EQ(TUpdateInstaller::SiteAddress(), QString::fromLatin1(c.site)) << c.env;
    }
    // The last one refused: the check names why and asks no server.
    const int before = Server.Requests().size();
    const TResult r = CheckOnce();
    EXPECT_EQ(r.Number, "?");
    EXPECT_TRUE(r.Error.startsWith(QStringLiteral("Adresse der Update-Seite nicht verwendbar: "))) << r.Error.toStdString();
    EXPECT_EQ(Server.Requests().size(), before);
    qunsetenv("HORALOG_UPDATE_SITE_URL");
    EXPECT_THROW(TUpdateInstaller::SetSiteAddress(QStringLiteral("http://updates.example.org")), EFirebaseConfiguration);
}

TEST_F(UpdateSite, ASignedPackageIsStartedAndTheProgramEndsOnlyThen)
{
    const QByteArray package = Keys->Zip({{QStringLiteral("HoralogSetup.sh"), InstallerScript(Marker)}});
    Publish(package, Keys->Sign(package, QStringLiteral("vendor")));

    // No check before: a new object checks twice, and only the check made for the download
    // downloads.
    TUpdateInstaller::DownloadNewVersion();
    EXPECT_EQ(Messages, QStringList{CloudText::DownloadStarted});
    // The script runs on its own: its marker is complete once it holds the whole line.
    ASSERT_TRUE(WaitUntil([&] { return Identities::Read(Marker) == "installed\n"; })) << AuditRows().toStdString();
    EXPECT_EQ(Terminated, 1);
    EXPECT_EQ(RequestsFor("/Download/Horalog.json"), 2);
    EXPECT_EQ(RequestsFor("/Download/Horalog.zip"), 1);
    EXPECT_EQ(AuditRows(), QString());
    EXPECT_TRUE(Status.isEmpty());

    // The package, its signature and the unpacked installer lie in a folder of their own that
    // only this user may enter; the installer alone is executable.
    const QStringList files = Downloaded();
    ASSERT_EQ(files.size(), 3) << files.join(QLatin1Char(' ')).toStdString();
    const QString installer = TUpdateInstaller::Current()->InstallerFileName();
    EXPECT_EQ(QFileInfo(installer).fileName(), "HoralogSetup.sh");
    const QFile::Permissions othersMay = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther |
                                         QFile::WriteOther | QFile::ExeOther;
    const QFileInfo folder(QFileInfo(installer).absolutePath());
    EXPECT_EQ(folder.permissions() & othersMay, QFile::Permissions());
    for (const QString &f : files) {
        const QFileInfo info(DownloadRoot + QLatin1Char('/') + f);
        EXPECT_EQ(info.isExecutable(), info.fileName() == "HoralogSetup.sh") << f.toStdString();
        EXPECT_EQ(info.permissions() & othersMay, QFile::Permissions()) << f.toStdString();
    }
}

TEST_F(UpdateSite, NothingStartsThatIsTamperedUnsignedForeignSignedOrNotOneInstaller)
{
    const QByteArray script = InstallerScript(Marker);
    const QByteArray good = Keys->Zip({{QStringLiteral("HoralogSetup.sh"), script}});
    QByteArray tampered = good;
    tampered[tampered.size() / 2] = char(tampered[tampered.size() / 2] ^ 0x01);
    const QByteArray two = Keys->Zip({{QStringLiteral("HoralogSetup.sh"), script}, {QStringLiteral("readme.txt"), "x"}});
    const QString signatureText =
        QStringLiteral("2|1|Installationsprogramm nicht gestartet, Signatur fehlt oder ist ungültig: ");
    const struct {
        const char *name;
        QByteArray package, signature;
        QString audit;    // the start of the one audit row
        const char *why;  // part of the row that names the reason
        int filesLeft;    // in the download folder: nothing is unpacked from a refused package
    } cases[] = {
        // First: the site never had a signature (404).
        {"unsigned", good, QByteArray(), signatureText, "Signatur konnte nicht geladen werden", 1},
        {"tampered", tampered, Keys->Sign(good, QStringLiteral("vendor")), signatureText, "Signatur ist ungültig", 2},
        {"foreign", good, Keys->Sign(good, QStringLiteral("foreign")), signatureText, "Signatur ist ungültig", 2},
        {"not a signature", good, "garbage", signatureText, "Signatur ist nicht lesbar", 2},
        {"two entries", two, Keys->Sign(two, QStringLiteral("vendor")), QStringLiteral("2|1|Datei nicht gefunden: "),
         "/HLI", 2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ClearAudit();
        Status.clear();
        QDir(DownloadRoot).removeRecursively();
        QDir().mkpath(DownloadRoot);
        Publish(c.package, c.signature);
        TUpdateInstaller::ResetCurrent();
        TUpdateInstaller::DownloadNewVersion();
        ASSERT_TRUE(WaitUntil([&] { return !AuditRows().isEmpty(); }));
        const QString rows = AuditRows();
        EXPECT_TRUE(rows.startsWith(c.audit)) << rows.toStdString();
        EXPECT_TRUE(rows.contains(QString::fromUtf8(c.why))) << rows.toStdString();
        EXPECT_EQ(rows.count(QLatin1Char('\n')), 0) << rows.toStdString();
        EXPECT_EQ(Terminated, 0);
        EXPECT_FALSE(QFile::exists(Marker));
        const QStringList files = Downloaded();
        ASSERT_EQ(files.size(), c.filesLeft) << files.join(QLatin1Char(' ')).toStdString();
        // The status bar names the package without its folder.
        EXPECT_EQ(Status, QStringList{c.audit.mid(4) + QFileInfo(files[0]).fileName()});
        EXPECT_TRUE(rows.contains(DownloadRoot + QLatin1Char('/') + files[0])) << rows.toStdString();
        for (const QString &f : files)
            EXPECT_FALSE(QFileInfo(DownloadRoot + QLatin1Char('/') + f).isExecutable()) << f.toStdString();
    }
}

TEST_F(UpdateSite, AnInstallerThatCannotStartIsAuditedShownAndTheProgramRunsOn)
{
    // Signed, but nothing the system can run (no interpreter line, no program format).
    const QByteArray package = Keys->Zip({{QStringLiteral("HoralogSetup.bin"), QByteArray("\x01\x02 no program")}});
    Publish(package, Keys->Sign(package, QStringLiteral("vendor")));
    TUpdateInstaller::DownloadNewVersion();
    ASSERT_TRUE(WaitUntil([&] { return !AuditRows().isEmpty(); }));
    EXPECT_TRUE(AuditRows().startsWith(QStringLiteral("2|1|Installationsprogramm konnte nicht gestartet werden: ")))
        << AuditRows().toStdString();
    EXPECT_EQ(Status, QStringList{QStringLiteral("Installationsprogramm konnte nicht gestartet werden: HoralogSetup.bin")});
    EXPECT_EQ(Terminated, 0);
}
