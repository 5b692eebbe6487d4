#include "platform/SignatureCheck.h"

#include "VendorCertificateSetting.h"

#include <QFile>
#include <QFileInfo>

#include <openssl/bio.h>
#include <openssl/cms.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>

#include <memory>

namespace {

template <class T, void (*Free)(T *)>
struct TFreer {
    void operator()(T *p) const { Free(p); }
};
using TBio = std::unique_ptr<BIO, TFreer<BIO, BIO_free_all>>;
using TCms = std::unique_ptr<CMS_ContentInfo, TFreer<CMS_ContentInfo, CMS_ContentInfo_free>>;
using TStore = std::unique_ptr<X509_STORE, TFreer<X509_STORE, X509_STORE_free>>;

void FreeCertStack(STACK_OF(X509) *s) { sk_X509_pop_free(s, X509_free); }

// The reason OpenSSL gives for the last failure of this thread, emptying its queue.
QString OpenSSLReason()
{
    unsigned long last = 0;
    while (const unsigned long e = ERR_get_error())
        last = e;
    if (!last)
        return QStringLiteral("unbekannter Fehler");
    const char *reason = ERR_reason_error_string(last);
    return reason ? QString::fromLatin1(reason) : QStringLiteral("Fehler %1").arg(last, 0, 16);
}

void SetReason(QString *Reason, const QString &Text)
{
    if (Reason)
        *Reason = Text;
}

} // namespace

struct TSignatureCheck::TCerts {
    STACK_OF(X509) *Certs = nullptr;
    ~TCerts() { FreeCertStack(Certs); }
};

TSignatureCheck::TSignatureCheck() : TSignatureCheck(BuiltInCertificatePem()) {}

TSignatureCheck::TSignatureCheck(const QByteArray &VendorCertificatesPem) : fCerts(new TCerts)
{
    fCerts->Certs = sk_X509_new_null();
    if (VendorCertificatesPem.trimmed().isEmpty())
        return;
    TBio in(BIO_new_mem_buf(VendorCertificatesPem.constData(), int(VendorCertificatesPem.size())));
    while (X509 *cert = PEM_read_bio_X509(in.get(), nullptr, nullptr, nullptr))
        sk_X509_push(fCerts->Certs, cert);
    // The end of the text shows as a "no start line" error: not a failure.
    ERR_clear_error();
}

TSignatureCheck::~TSignatureCheck() { delete fCerts; }

QByteArray TSignatureCheck::BuiltInCertificatePem() { return QByteArray(VendorCertificatePem); }

bool TSignatureCheck::IsConfigured() const { return sk_X509_num(fCerts->Certs) > 0; }

QString TSignatureCheck::SignatureFileFor(const QString &FileName) { return FileName + QStringLiteral(".p7s"); }

namespace {

bool Verify(STACK_OF(X509) *VendorCerts, BIO *Content, const QByteArray &SignatureDer, QString *Reason)
{
    if (SignatureDer.isEmpty()) {
        SetReason(Reason, QStringLiteral("Signatur fehlt"));
        return false;
    }
    ERR_clear_error();
    TBio sigIn(BIO_new_mem_buf(SignatureDer.constData(), int(SignatureDer.size())));
    TCms cms(d2i_CMS_bio(sigIn.get(), nullptr));
    if (!cms) {
        SetReason(Reason, QStringLiteral("Signatur ist nicht lesbar (%1)").arg(OpenSSLReason()));
        return false;
    }
    // Only a detached signature: one that carries its own content would let the check pass for
    // whatever it carries instead of the file beside it.
    if (!CMS_is_detached(cms.get())) {
        SetReason(Reason, QStringLiteral("Signatur ist nicht abgetrennt"));
        return false;
    }
    TStore store(X509_STORE_new());
    for (int i = 0; i < sk_X509_num(VendorCerts); ++i)
        X509_STORE_add_cert(store.get(), sk_X509_value(VendorCerts, i));
    // The vendor certificate is the anchor of trust even when it is not self-signed.
    X509_STORE_set_flags(store.get(), X509_V_FLAG_PARTIAL_CHAIN);
    // CMS checks for mail signing by default, which refuses a code-signing certificate; the
    // pinned vendor certificate already says who may sign.
    X509_STORE_set_purpose(store.get(), X509_PURPOSE_ANY);
    // The vendor certificates are offered as signers too, so a signature without embedded
    // certificates verifies as well.
    const int ok = CMS_verify(cms.get(), VendorCerts, store.get(), Content, nullptr, CMS_BINARY);
    if (ok != 1) {
        SetReason(Reason, QStringLiteral("Signatur ist ungültig (%1)").arg(OpenSSLReason()));
        return false;
    }
    ERR_clear_error();
    return true;
}

} // namespace

bool TSignatureCheck::VerifyData(const QByteArray &Data, const QByteArray &SignatureDer, QString *Reason) const
{
    if (!IsConfigured()) {
        SetReason(Reason, QStringLiteral("Kein Herstellerzertifikat im Programm hinterlegt"));
        return false;
    }
    TBio content(BIO_new_mem_buf(Data.constData(), int(Data.size())));
    return Verify(fCerts->Certs, content.get(), SignatureDer, Reason);
}

bool TSignatureCheck::VerifyFile(const QString &FileName, const QString &SignatureFileName, QString *Reason) const
{
    if (!IsConfigured()) {
        SetReason(Reason, QStringLiteral("Kein Herstellerzertifikat im Programm hinterlegt"));
        return false;
    }
    QFile sigFile(SignatureFileName);
    if (!sigFile.exists()) {
        SetReason(Reason, QStringLiteral("Signatur %1 fehlt").arg(QFileInfo(SignatureFileName).fileName()));
        return false;
    }
    // A signature is a few kilobytes; anything far larger is not one.
    constexpr qint64 MaxSignatureSize = 1024 * 1024;
    if (!sigFile.open(QIODevice::ReadOnly) || sigFile.size() > MaxSignatureSize) {
        SetReason(Reason, QStringLiteral("Signatur %1 ist nicht lesbar").arg(QFileInfo(SignatureFileName).fileName()));
        return false;
    }
    const QByteArray signature = sigFile.readAll();
    // The content is read by OpenSSL as it digests it, so a large installer is never held whole.
    TBio content(BIO_new_file(QFile::encodeName(FileName).constData(), "rb"));
    if (!content) {
        ERR_clear_error();
        SetReason(Reason, QStringLiteral("Datei %1 ist nicht lesbar").arg(QFileInfo(FileName).fileName()));
        return false;
    }
    return Verify(fCerts->Certs, content.get(), signature, Reason);
}
