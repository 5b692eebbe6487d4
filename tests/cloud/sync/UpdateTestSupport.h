#pragma once
// Shared set-up of the update-installer tests: a vendor and a foreign signing identity made by the
// openssl tool, installers that are shell scripts writing a marker file, packages made by
// Python's zipfile, signatures made by "openssl cms -sign -binary -outform DER", and a data module
// on a fresh database that receives the installer's audit rows.
#include "cloud/sync/UpdateInstaller.h"
#include "data/MainData.h"
#include "platform/SignatureCheck.h"
#include "tests/data/CoreFixtures.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <memory>

namespace UpdateTest {

class Identities {
public:
    Identities()
    {
        fDir = TestSupport::NewTempDir();
        MakeSelfSigned(QStringLiteral("vendor"));
        // Same subject, another key: only the pinned certificate may count.
        MakeSelfSigned(QStringLiteral("foreign"));
    }

    QByteArray VendorPem() const { return Read(P(QStringLiteral("vendor.pem"))); }

    // The detached DER signature of Content by the named identity ("vendor", "foreign").
    QByteArray Sign(const QByteArray &Content, const QString &Signer) const
    {
        const QString in = P(QStringLiteral("content.bin"));
        const QString out = P(QStringLiteral("content.p7s"));
        Write(in, Content);
        QFile::remove(out);
        Openssl({"cms", "-sign", "-binary", "-outform", "DER", "-in", in, "-signer", P(Signer + ".pem"), "-inkey",
                 P(Signer + ".key"), "-out", out});
        return Read(out);
    }

    static QByteArray Read(const QString &File)
    {
        QFile f(File);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    static void Write(const QString &File, const QByteArray &Data)
    {
        QFile f(File);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << File.toStdString();
        f.write(Data);
    }

    // A ZIP made by Python's zipfile with one entry per (name, content).
    QByteArray Zip(const QList<QPair<QString, QByteArray>> &Entries) const
    {
        const QString folder = TestSupport::NewTempDir();
        QStringList args{QStringLiteral("-c"),
                         QStringLiteral("import sys, zipfile\n"
                                        "z = zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED)\n"
                                        "for i in range(2, len(sys.argv), 2):\n"
                                        "    z.write(sys.argv[i + 1], sys.argv[i])\n"
                                        "z.close()\n"),
                         folder + QStringLiteral("/p.zip")};
        int n = 0;
        for (const auto &e : Entries) {
            const QString file = folder + QStringLiteral("/e%1").arg(n++);
            Write(file, e.second);
            args << e.first << file;
        }
        int code = -1;
        TestSupport::Run(QStringLiteral("python3"), args, &code);
        EXPECT_EQ(code, 0);
        return Read(folder + QStringLiteral("/p.zip"));
    }

private:
    QString P(const QString &Name) const { return fDir + QLatin1Char('/') + Name; }

    static void Openssl(const QStringList &Args)
    {
        int code = -1;
        TestSupport::Run(QStringLiteral("openssl"), Args, &code);
        ASSERT_EQ(code, 0) << Args.join(QLatin1Char(' ')).toStdString();
    }

    void MakeSelfSigned(const QString &Name)
    {
        Openssl({"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-days", "2",
                 "-subj", "/CN=Brandvik Ostwerk Installer", "-keyout", P(Name + ".key"), "-out", P(Name + ".pem")});
    }

    QString fDir;
};

// A shell script that writes "installed" into Marker when it runs.
inline QByteArray InstallerScript(const QString &Marker)
{
    QByteArray quoted = Marker.toUtf8();
    quoted.replace('\'', "'\\''");
    return "#!/bin/sh\necho installed > '" + quoted + "'\n";
}

// The data module on a fresh database whose audit trail the installer writes to, and recorders
// of the status bar, the message boxes and the program's end.
class InstallerFixture : public ::testing::Test {
protected:
    static void SetUpTestSuite() { Keys = new Identities; }
    static void TearDownTestSuite()
    {
        delete Keys;
        Keys = nullptr;
    }

    void SetUp() override
    {
        Folder = TestSupport::NewTempDir();
        file = CoreFixtures::MakeDatabase(TestSupport::NewTempDir());
        dm.Now = [] { return CoreFixtures::FixedNow(); };
        ASSERT_TRUE(dm.CheckDatabase(file)) << dm.LastCheckText().toStdString();
        ASSERT_TRUE(dm.ConnectDB(false));
        ClearAudit();
        DownloadRoot = Folder + QStringLiteral("/downloads");
        ASSERT_TRUE(QDir().mkpath(DownloadRoot));
        Marker = Folder + QStringLiteral("/marker");
        TUpdateInstaller::TEnvironment env;
        env.ProjectID = QStringLiteral("demo-horalog");
        env.Bucket = QStringLiteral("gs://horalog-test.appspot.com/");
        env.Audit = [this](TAuditImportancy Importancy, const QString &Msg) {
            dm.AuditTrailNoThrow(taCloud, Importancy, QStringLiteral("%s"), {Msg});
        };
        env.ShowStatus = [this](const QString &Msg) { Status << Msg; };
        env.ShowMessage = [this](const QString &Msg) { Messages << Msg; };
        env.Terminate = [this] { ++Terminated; };
        env.Signature = std::make_shared<TSignatureCheck>(Keys->VendorPem());
        env.DownloadRoot = DownloadRoot;
        TUpdateInstaller::SetEnvironment(env);
    }

    void TearDown() override
    {
        TUpdateInstaller::ResetCurrent();
        TUpdateInstaller::SetEnvironment({});
    }

    void ClearAudit() { TestDb::Sql(file, QStringLiteral("DELETE FROM AuditTrail")); }
    // Audit rows as "trigger|importance|message", oldest first.
    QString AuditRows() const
    {
        return TestDb::Sql(file, QStringLiteral("SELECT Trigger, Importancy, Message FROM AuditTrail ORDER BY rowid"));
    }
    // The files of every download folder, "folder/name" relative to the root, sorted.
    QStringList Downloaded() const
    {
        QStringList out;
        for (const QFileInfo &d : QDir(DownloadRoot).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot))
            for (const QString &f : QDir(d.filePath()).entryList(QDir::Files, QDir::Name))
                out << d.fileName() + QLatin1Char('/') + f;
        return out;
    }

    static Identities *Keys;
    QString Folder, file, DownloadRoot, Marker;
    TDataMain dm;
    QStringList Status, Messages;
    int Terminated = 0;
};

inline Identities *InstallerFixture::Keys = nullptr;

} // namespace UpdateTest
