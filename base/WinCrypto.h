#pragma once
// Random bytes from the operating system's cryptographic source, the byte/text/stream
// conversions that the password hash, the database identifier and the AES helper share, and
// the AES helper of the cloud features (sync texts, database copies in backups and reports).
#include <QByteArray>
#include <QIODevice>
#include <QString>

#include <memory>
#include <stdexcept>

// Errors of the crypto units. Programming errors (a missing key, a bad key text) carry the
// source file and line like an assertion; what() is the message alone.
class ECryptoError : public std::runtime_error {
public:
    explicit ECryptoError(const QString &Message, const char *SourceName = nullptr, int SourceLine = 0);
    QString Message() const { return fMessage; }
    QString SourceName() const { return fSourceName; }
    int SourceLine() const { return fSourceLine; }

private:
    QString fMessage;
    QString fSourceName;
    int fSourceLine;
};

class TWinCrypto {
public:
    // Size bytes from the kernel's cryptographic random source (OpenSSL's RAND_bytes);
    // throws ECryptoError when the source fails.
    static QByteArray RandomBinary(int Size);
    // A random number 0..Range (Range < 0: Range..0), evenly spread over four random bytes.
    static int GenerateRandom(int Range);
    // Overwrites every byte with 0 in a way the optimiser cannot drop.
    static void ProtectBinary(QByteArray &Binary);

    // Standard Base64 with "=" padding and no line breaks; an empty buffer is "n/a".
    static QString EncodeAsBase64(const QByteArray &Buffer);
    // The bytes of a Base64 text; "n/a" (any case) is the empty buffer. Throws ECryptoError
    // on a text that is not Base64.
    static QByteArray DecodeFromBase64(const QString &Base64);

    static QByteArray StrToIBuffer(const QString &Text) { return Text.toUtf8(); }
    static QString IBufferToStr(const QByteArray &Buffer) { return QString::fromUtf8(Buffer); }
    // The whole content of an open device, from position 0 when it can seek.
    static QByteArray StreamToIBuffer(QIODevice &Stream);
    // A new open in-memory stream with the bytes, positioned at 0.
    static std::unique_ptr<QIODevice> CreateStreamFromIBuffer(const QByteArray &Buffer);
    // Creates or truncates the file and writes the bytes; throws ECryptoError on failure.
    static void WriteIBufferToFile(const QByteArray &Buffer, const QString &FileName);
};

namespace WinCryptoDetail {
// The mapping GenerateRandom uses: Range * v / 4294967295, rounded to the nearest integer
// (halves to even), computed exactly.
int ScaleRandom(quint32 v, int Range);
}

// AES-CBC with PKCS 7 padding under one process-wide key and initialisation vector.
// The key text (the account's sync key) is Base64(key) "#" Base64(IV).
// Threading: the key is set on the main thread before the sync thread starts; after that the
// encrypt/decrypt operations only read key and IV and may run on several threads at once.
class TSymmetricCrypto : public TWinCrypto {
public:
    static TSymmetricCrypto &GetSingleton();
    // True when the singleton exists and holds both a key and a vector.
    static bool IsCryptoUsed();

    TSymmetricCrypto(const TSymmetricCrypto &) = delete;
    TSymmetricCrypto &operator=(const TSymmetricCrypto &) = delete;
    ~TSymmetricCrypto();

    // New random key material of KeySizeInBits / 8 bytes (128, 192 or 256 bits) and a new IV.
    void GenerateAESKeyAndIV(int KeySizeInBits);
    // Key material of 16, 24 or 32 bytes; anything else throws and keeps the old key.
    void ImportAESKey(const QString &KeyAsBase64);
    // A vector of one AES block (16 bytes); anything else throws and keeps the old vector.
    void ImportIV(const QString &IVAsBase64);

    QString KeyAsBase64() const { return fKeyAsBase64; }
    void SetKeyAsBase64(const QString &Value) { ImportAESKey(Value); }
    QString IVAsBase64() const;
    void SetIVAsBase64(const QString &Value) { ImportIV(Value); }
    QString KeyAndIV() const;
    // Replaces key and vector together, or neither: a text that is not a valid key and vector
    // throws "Invalid KeyAndIV format" and leaves the old ones in force.
    void SetKeyAndIV(const QString &Value);

    // Text encryption with a vector of its own per document, derived from ID (at least 16
    // bytes). An empty text stays empty.
    QString EncryptToBase64(const QString &ClearText, const QByteArray &ID) const;
    // Throws ECryptoError when the text cannot be decrypted; never hands back cipher text.
    QString DecrytClearText(const QString &EncryptedBase64, const QByteArray &ID) const;

    // Whole streams and files with the stored vector. An empty input gives no stream (null).
    // The input is read from position 0; the result is an open memory stream at position 0.
    std::unique_ptr<QIODevice> EncryptClearStream(QIODevice &ClearStream) const;
    std::unique_ptr<QIODevice> DecrytClearStream(QIODevice &EncryptedStream) const;
    std::unique_ptr<QIODevice> EncryptFromFile(const QString &ClearFileName) const;
    // Decrypts a whole file into ClearFileName. The clear file appears only when the whole
    // file decrypted correctly; on any error an existing clear file stays as it was.
    void DecrytFile(const QString &EncryptedFileName, const QString &ClearFileName) const;

protected:
    // Only GetSingleton creates the program's object; tests derive to get fresh ones.
    TSymmetricCrypto() = default;

private:
    QByteArray DocumentIV(const QByteArray &ID) const;
    void RequireKeyAndIV(const char *KeyMessage, const char *IVMessage, int Line) const;

    QString fKeyAsBase64;
    QByteArray fKey; // the key material, 16, 24 or 32 bytes; empty until set
    QByteArray fIV;  // one AES block; empty until set
};
