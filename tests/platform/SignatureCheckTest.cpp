/*
 * Checks TSignatureCheck, which decides whether a detached CMS signature over a file was made
 * under a given vendor certificate. The suite setup makes the keys and certificates once in a
 * shared temporary folder; the tests then write a small file there, sign it with a chosen identity
 * and compare the verdict and the German reason. The teardown removes the folder, so its paths are
 * good for this suite only. The openssl tool must be installed.
 */
#include "platform/SignatureCheck.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace {

// Keys, certificates and signatures are made by the openssl tool, independent of the checker.
class SignatureCheckTest : public ::testing::Test {
protected:
    // The CA has to exist before the leaf request is signed with it. A failed openssl call ends
    // the Openssl helper but not this method, so the later steps still run.
    static void SetUpTestSuite()
    {
        Dir = new QString(TestSupport::NewTempDir());
        MakeSelfSigned(QStringLiteral("vendor"), QStringLiteral("/CN=Brandvik Ostwerk Installer"));
        // Same subject as vendor but another key, so a check that compared names alone would
        // accept it.
        MakeSelfSigned(QStringLiteral("foreign"), QStringLiteral("/CN=Brandvik Ostwerk Installer"));
        // A certificate for code signing only, as vendors buy them.
        MakeSelfSigned(QStringLiteral("codesign"), QStringLiteral("/CN=Brandvik Ostwerk Code"),
                       {"-addext", "extendedKeyUsage=codeSigning", "-addext", "keyUsage=digitalSignature"});
        // A vendor CA and a signing certificate it issued.
        MakeSelfSigned(QStringLiteral("ca"), QStringLiteral("/CN=Brandvik Ostwerk CA"));
        Openssl({"req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-subj",
                 "/CN=Brandvik Ostwerk Build", "-keyout", P("leaf.key"), "-out", P("leaf.csr")});
        Openssl({"x509", "-req", "-in", P("leaf.csr"), "-CA", P("ca.pem"), "-CAkey", P("ca.key"),
                 "-CAcreateserial", "-days", "2", "-out", P("leaf.pem")});
    }
    static void TearDownTestSuite()
    {
        QDir(*Dir).removeRecursively();
        delete Dir;
    }

    static QString P(const QString &name) { return *Dir + QLatin1Char('/') + name; }
    static QString P(const char *name) { return P(QString::fromLatin1(name)); }

    static void Openssl(const QStringList &args)
    {
        // Stays -1 if Run sets no code, which the assertion then reports as a failure.
        int code = -1;
        TestSupport::Run(QStringLiteral("openssl"), args, &code);
        ASSERT_EQ(code, 0) << args.join(QLatin1Char(' ')).toStdString();
    }

    static void MakeSelfSigned(const QString &name, const QString &subject, const QStringList &extra = {})
    {
        Openssl(QStringList{"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
                            "-days", "2", "-subj", subject, "-keyout", P(name + ".key"), "-out", P(name + ".pem")} +
                extra);
    }

    // An unreadable or missing file gives empty bytes; the case without a signature passes them on
    // to VerifyData.
    static QByteArray Read(const QString &file)
    {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    static void Write(const QString &file, const QByteArray &data)
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(data);
    }

    // Signs file with the named identity into file + ".p7s"; extra options go to openssl cms.
    static void Sign(const QString &file, const QString &signer, const QStringList &extra = {})
    {
        // With -binary the bytes are signed as they are, without line end conversion. The
        // signature is detached unless extra adds -nodetach, and it embeds the signer's
        // certificate unless extra adds -nocerts.
        QStringList args{"cms", "-sign", "-binary", "-outform", "DER", "-in", file, "-signer", P(signer + ".pem"),
                         "-inkey", P(signer + ".key"), "-out", TSignatureCheck::SignatureFileFor(file)};
        Openssl(args + extra);
    }

    static QString *Dir;
};

QString *SignatureCheckTest::Dir = nullptr;

const QByteArray Installer = "#!/bin/sh\necho installed > \"$1\"\n";

} // namespace

TEST_F(SignatureCheckTest, OnlyTheVendorsSignatureOfTheUnchangedFileVerifies)
{
    // The checkers must outlive the cases, which hold pointers to them.
    const TSignatureCheck vendor(Read(P("vendor.pem")));
    ASSERT_TRUE(vendor.IsConfigured());
    const TSignatureCheck vendorCA(Read(P("ca.pem")));
    const TSignatureCheck codeSigning(Read(P("codesign.pem")));

    struct Case {
        const char *name;
        const TSignatureCheck *checker;
        std::function<void(const QString &file)> prepare;
        bool valid;
        const char *reason; // the start of the German reason of a refusal (%f: the file's name)
    };
    const Case cases[] = {
        {"signed by the vendor", &vendor, [](const QString &f) { Sign(f, "vendor"); }, true, ""},
        {"signed without embedded certificate", &vendor,
         [](const QString &f) { Sign(f, "vendor", {"-nocerts"}); }, true, ""},
        {"signed with a code-signing certificate", &codeSigning, [](const QString &f) { Sign(f, "codesign"); },
         true, ""},
        {"signed by a certificate of the vendor's CA", &vendorCA, [](const QString &f) { Sign(f, "leaf"); }, true, ""},
        {"changed after signing", &vendor,
         [](const QString &f) {
             // The change comes after signing and swaps one letter, so the length stays the same
             // and only the content differs. The copy keeps the shared Installer intact for the
             // cases that follow.
             Sign(f, "vendor");
             Write(f, QByteArray(Installer).replace("installed", "installeD"));
         },
         false, "Signatur ist ungültig"},
        {"one byte added after signing", &vendor,
         [](const QString &f) {
             Sign(f, "vendor");
             Write(f, Installer + "\n");
         },
         false, "Signatur ist ungültig"},
        {"no signature", &vendor, [](const QString &) {}, false, "Signatur %f.p7s fehlt"},
        {"empty signature", &vendor, [](const QString &f) { Write(TSignatureCheck::SignatureFileFor(f), {}); }, false, "Signatur fehlt"},
        {"signature that is no CMS", &vendor,
         [](const QString &f) { Write(TSignatureCheck::SignatureFileFor(f), "not a signature"); }, false,
         "Signatur ist nicht lesbar"},
        {"signed by a foreign key with the same name", &vendor, [](const QString &f) { Sign(f, "foreign"); }, false,
         "Signatur ist ungültig"},
        {"signed by the CA's leaf, checked against the vendor", &vendor, [](const QString &f) { Sign(f, "leaf"); },
         false, "Signatur ist ungültig"},
        {"signature that carries its own content", &vendor,
         [](const QString &f) { Sign(f, "vendor", {"-nodetach"}); }, false,
         "Signatur ist nicht abgetrennt"},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new name for each case, from installer1.sh on, keeps one case's signature from being
        // found by another. The seventh case relies on it: it signs nothing and expects
        // installer7.sh.p7s to be missing.
        const QString file = P(QStringLiteral("installer%1.sh").arg(++n));
        Write(file, Installer);
        c.prepare(file);
        QString reason;
        EXPECT_EQ(c.checker->VerifyFile(file, TSignatureCheck::SignatureFileFor(file), &reason), c.valid) << reason.toStdString();
        // Just the start is compared, so details may follow it. In the seventh case %f turns the
        // text into Signatur installer7.sh.p7s fehlt. A valid case expects an empty start, which
        // matches any text, so a further check demands that its reason is empty.
        const QString expected = QString::fromUtf8(c.reason).replace("%f", QFileInfo(file).fileName());
        EXPECT_EQ(reason.left(expected.size()), expected) << reason.toStdString();
        EXPECT_EQ(reason.isEmpty(), c.valid) << reason.toStdString();
        // The same bytes handed over in memory must get the same verdict as the files.
        EXPECT_EQ(c.checker->VerifyData(Read(file), Read(TSignatureCheck::SignatureFileFor(file))), c.valid);
    }
}

TEST_F(SignatureCheckTest, WithoutAVendorCertificateNothingVerifies)
{
    const QString file = P("unconfigured.sh");
    Write(file, Installer);
    // The signature is a good one, so the refusal can come from the missing certificate alone.
    Sign(file, "vendor");
    // The default checker is the build's: configured exactly when the build names a certificate.
    EXPECT_EQ(TSignatureCheck().IsConfigured(), !TSignatureCheck::BuiltInCertificatePem().trimmed().isEmpty());
    // What a build without the setting compiles in: no text at all.
    const TSignatureCheck unconfigured{QByteArray()};
    // PEM markers around text that is no certificate count as not configured, just like no text.
    const TSignatureCheck garbage(QByteArray("-----BEGIN CERTIFICATE-----\nAAAA\n-----END CERTIFICATE-----\n"));
    for (const TSignatureCheck *checker : {&unconfigured, &garbage}) {
        EXPECT_FALSE(checker->IsConfigured());
        QString reason;
        EXPECT_FALSE(checker->VerifyFile(file, TSignatureCheck::SignatureFileFor(file), &reason));
        EXPECT_EQ(reason, QStringLiteral("Kein Herstellerzertifikat im Programm hinterlegt"));
    }
}
