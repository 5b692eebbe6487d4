#pragma once
// Salted password hash of the local login accounts (table Users): 16 random salt bytes and
// Base64(SHA-512/224(UTF-8 password + salt)). The databases and both programs depend on this
// exact format; do not change it.
#include <QByteArray>
#include <QString>

class TUserAuthentication {
public:
    static constexpr int SaltLength = 16;

    TUserAuthentication() = default;
    ~TUserAuthentication();
    TUserAuthentication(const TUserAuthentication &) = delete;
    TUserAuthentication &operator=(const TUserAuthentication &) = delete;

    // Replaces the salt by 16 new random bytes; throws ECryptoError when the system's random
    // source fails (the old salt then stays).
    void GenerateNewSalt();
    // Base64 of the salt (24 characters ending in "=="); empty while no salt is set.
    QString EncodedSalt() const;
    // Takes a stored salt text. Anything but the Base64 text of 16 bytes throws ECryptoError
    // and keeps the old salt: a damaged Users row must never log in with a weaker hash.
    void SetEncodedSalt(const QString &Value);
    // Base64 of SHA-512/224 over the password's UTF-8 bytes (as typed: no trimming, case kept)
    // followed by the 16 salt bytes: 40 characters ending in "=". Throws without a salt.
    QString CalcHashWithSalt(const QString &ClearText) const;

private:
    QByteArray fSalt;
};
