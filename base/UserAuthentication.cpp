/*
 * Holds one salt and computes password hashes with it. The salt must be set first, by
 * GenerateNewSalt for a new password or by SetEncodedSalt for a stored one. EncodedSalt gives the
 * text to store beside the hash.
 */
#include "base/UserAuthentication.h"

#include "base/CryptoStrings.h"
#include "base/WinCrypto.h"

#include <openssl/evp.h>

TUserAuthentication::~TUserAuthentication()
{
    TWinCrypto::ProtectBinary(fSalt);
}

void TUserAuthentication::GenerateNewSalt()
{
    fSalt = TWinCrypto::RandomBinary(SaltLength);
}

QString TUserAuthentication::EncodedSalt() const
{
    return QString::fromLatin1(fSalt.toBase64());
}

void TUserAuthentication::SetEncodedSalt(const QString &Value)
{
    QByteArray salt;
    try {
        salt = TWinCrypto::DecodeFromBase64(Value);
    } catch (const ECryptoError &) {
        salt.clear();
    }
    // Undecodable text was turned into empty bytes above, so it fails here like a wrong length
    // does, with the same message.
    if (salt.size() != SaltLength)
        throw ECryptoError(QString::fromUtf8(CryptoText::InvalidSalt));
    fSalt = salt;
}

QString TUserAuthentication::CalcHashWithSalt(const QString &ClearText) const
{
    if (fSalt.size() != SaltLength)
        throw ECryptoError(QString::fromUtf8(CryptoText::MissingSalt));
    QByteArray data = ClearText.toUtf8();
    data.append(fSalt);
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    const bool ok = EVP_Digest(data.constData(), size_t(data.size()), digest, &len, EVP_sha512_224(), nullptr) == 1;
    // The buffer holds the clear password, so it is wiped before the result check can throw.
    TWinCrypto::ProtectBinary(data);
    // 224 bits are 28 bytes.
    if (!ok || len != 28)
        throw ECryptoError(QString::fromUtf8(CryptoText::HashFailed));
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(digest), int(len)).toBase64());
}
