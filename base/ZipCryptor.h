#pragma once
// Traditional PKWARE ZIP encryption ("ZipCrypto") as the ZIP archive plugs it in. Weak by
// today's measure, but it is what backup and problem-report archives use and what every ZIP
// tool opens.
#include <QByteArray>
#include <QString>

#include <cstdint>

// What the archive needs of a cryptor. The archive calls Init before each encrypted entry and
// then Encrypt or Decrypt on the consecutive pieces of that entry, starting with its 12-byte
// encryption header. One cryptor serves one archive at a time.
class IZipCryptor {
public:
    virtual ~IZipCryptor() = default;
    virtual void Init(const QString &APassword, bool AEncrypt) = 0;
    virtual void Encrypt(char *Data, qsizetype Size) = 0;
    virtual void Decrypt(char *Data, qsizetype Size) = 0;

    void Encrypt(QByteArray &Buffer) { if (!Buffer.isEmpty()) Encrypt(Buffer.data(), Buffer.size()); }
    void Decrypt(QByteArray &Buffer) { if (!Buffer.isEmpty()) Decrypt(Buffer.data(), Buffer.size()); }
};

class TPKWAREZipCryptor final : public IZipCryptor {
public:
    using IZipCryptor::Decrypt;
    using IZipCryptor::Encrypt;

    // Resets the three keys and feeds the password through them as Windows-1252 bytes
    // (not UTF-8: archives must open with the same password in Windows tools). AEncrypt has
    // no effect; the same key schedule serves both directions.
    void Init(const QString &APassword, bool AEncrypt) override;
    // In place, continuing from the key state the previous call left.
    void Encrypt(char *Data, qsizetype Size) override;
    void Decrypt(char *Data, qsizetype Size) override;

private:
    void UpdateKeys(std::uint8_t c);

    std::uint32_t FKey[3] = {0x12345678u, 0x23456789u, 0x34567890u};
};

// The password of backup and problem-report archives, a setting of the build
// (HORALOG_ARCHIVE_PASSWORD). Never write it to a log or an error text.
QString ArchivePassword();
