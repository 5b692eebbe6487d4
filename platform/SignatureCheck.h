#pragma once
// Checks that a downloaded file was signed by the vendor before anything runs it: the signature
// is a detached CMS (PKCS #7) structure in DER form that lies beside the file, made for example by
// "openssl cms -sign -binary -outform DER". It verifies only when its signer chains to the vendor
// certificate the checker was given (the certificate itself counts as trusted, so a pinned leaf
// works as well as a vendor CA). Without a certificate nothing verifies.
//
// Thread-safe: a checker holds only its certificates; every check builds its own OpenSSL state.
#include <QByteArray>
#include <QString>

class TSignatureCheck {
public:
    // The vendor certificate built into the program (build setting HORALOG_VENDOR_CERTIFICATE,
    // a PEM file; empty by default).
    TSignatureCheck();
    // One or more certificates in PEM form; text that holds none gives a checker that accepts
    // nothing.
    explicit TSignatureCheck(const QByteArray &VendorCertificatesPem);
    ~TSignatureCheck();
    TSignatureCheck(const TSignatureCheck &) = delete;
    TSignatureCheck &operator=(const TSignatureCheck &) = delete;

    // The PEM text compiled into this build (empty when none was configured).
    static QByteArray BuiltInCertificatePem();

    // At least one vendor certificate could be read.
    bool IsConfigured() const;

    // Whether SignatureFileName holds a valid signature of the content of FileName by the vendor.
    // On false, Reason (when given) receives a German text that names what is wrong, never a
    // secret.
    bool VerifyFile(const QString &FileName, const QString &SignatureFileName, QString *Reason = nullptr) const;
    // The same for the file's content and the signature's bytes in memory.
    bool VerifyData(const QByteArray &Data, const QByteArray &SignatureDer, QString *Reason = nullptr) const;

    // The signature file that belongs to a file: its name with ".p7s" appended.
    static QString SignatureFileFor(const QString &FileName);

private:
    struct TCerts;
    TCerts *fCerts;
};
