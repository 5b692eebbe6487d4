/*
 * Provides AES-CBC encryption with PKCS7 padding, random bytes, strict Base64 and buffer helpers
 * on top of OpenSSL. TSymmetricCrypto keeps a key and an initialisation vector, which must be
 * generated or imported before it can encrypt or decrypt. Texts go through CipherBytes with a
 * vector derived per document, while streams and files go through CipherDevice in chunks with the
 * stored vector; both drive an AesCbc object. Failures surface as ECryptoError.
 */
#include "base/WinCrypto.h"

#include "base/CryptoStrings.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>

#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <QStringList>

#include <atomic>
#include <mutex>

namespace {

// The block is 16 bytes for every AES key size. It is also the length of the vector and the most
// that padding can add.
constexpr int AesBlockLength = 16;
// Streams and files go through the cipher in pieces of this size, so a file is never held twice.
constexpr qint64 ChunkSize = 1 << 20;

// The do/while makes the macro a single statement, and __LINE__ gives the line where it is used.
#define CRYPTO_ASSERT(cond, text) \
    do { if (!(cond)) throw ECryptoError(QString::fromLatin1(text), "WinCrypto.cpp", __LINE__); } while (false)

QString OpenSslErrorText()
{
    // Takes the oldest queued error and empties the rest, so that a later failure does not report
    // a stale one.
    const unsigned long code = ERR_get_error();
    ERR_clear_error();
    if (code == 0)
        return QString();
    char buf[256];
    ERR_error_string_n(code, buf, sizeof buf);
    return QString::fromLatin1(buf);
}

// The ciphers are fetched once and kept: OpenSSL 3 looks the algorithm up again at every use of
// its built-in EVP_aes_*_cbc() objects, which costs more than encrypting a short text.
const EVP_CIPHER *FetchedCipher(const char *name, const EVP_CIPHER *builtIn)
{
    const EVP_CIPHER *fetched = EVP_CIPHER_fetch(nullptr, name, nullptr);
    // The fetched object is not freed, because the callers keep it in statics until the program
    // ends.
    return fetched ? fetched : builtIn;
}

const EVP_CIPHER *CipherForKey(const QByteArray &key)
{
    switch (key.size()) {
    case 16: {
        // A function-local static is initialised once even when threads race, and only when a key
        // of this size is first used.
        static const EVP_CIPHER *const cipher = FetchedCipher("AES-128-CBC", EVP_aes_128_cbc());
        return cipher;
    }
    case 24: {
        static const EVP_CIPHER *const cipher = FetchedCipher("AES-192-CBC", EVP_aes_192_cbc());
        return cipher;
    }
    case 32: {
        static const EVP_CIPHER *const cipher = FetchedCipher("AES-256-CBC", EVP_aes_256_cbc());
        return cipher;
    }
    // The null makes the AesCbc constructor refuse the key.
    default: return nullptr;
    }
}

bool IsValidKeyLength(qsizetype n) { return n == 16 || n == 24 || n == 32; }

// Strict Base64 as we write it: standard alphabet, "=" padding, no line breaks.
bool DecodeStrictBase64(const QString &text, QByteArray &out)
{
    const QByteArray latin = text.toLatin1();
    // Converting back and comparing catches characters outside Latin-1, which toLatin1 replaces.
    // An empty text passes and gives empty bytes, so callers that need a certain length check it
    // themselves.
    if (latin.size() % 4 != 0 || QString::fromLatin1(latin) != text)
        return false;
    auto res = QByteArray::fromBase64Encoding(latin, QByteArray::AbortOnBase64DecodingErrors);
    if (!res)
        return false;
    out = *res;
    return true;
}

// One AES-CBC-PKCS7 pass; the context is local to the operation, so several may run at once.
class AesCbc {
public:
    AesCbc(const QByteArray &key, const QByteArray &iv, bool encrypt) : fEncrypt(encrypt)
    {
        fCtx = EVP_CIPHER_CTX_new();
        if (!fCtx)
            throw ECryptoError(QString::fromUtf8(CryptoText::CipherFailed).arg(OpenSslErrorText()));
        const EVP_CIPHER *cipher = CipherForKey(key);
        // OpenSSL gets bare pointers without lengths, so a key of the wrong size or a short vector
        // must be caught before the call, or it would read past the array.
        if (!cipher || iv.size() < AesBlockLength
            || EVP_CipherInit_ex(fCtx, cipher, nullptr, reinterpret_cast<const unsigned char *>(key.constData()),
                                 reinterpret_cast<const unsigned char *>(iv.constData()), encrypt ? 1 : 0) != 1) {
            // The destructor does not run when the constructor throws, so the context is freed by
            // hand.
            EVP_CIPHER_CTX_free(fCtx);
            throw ECryptoError(QString::fromUtf8(CryptoText::CipherFailed).arg(OpenSslErrorText()));
        }
    }
    ~AesCbc() { EVP_CIPHER_CTX_free(fCtx); }
    AesCbc(const AesCbc &) = delete;
    AesCbc &operator=(const AesCbc &) = delete;

    // Appends the output of n input bytes to out.
    void Update(const char *in, qsizetype n, QByteArray &out)
    {
        if (n <= 0)
            return;
        const qsizetype old = out.size();
        // The cipher holds back incomplete blocks, so one call may give up to a block more than it
        // was fed, or less. Encrypting 20 bytes first gives 16; the other 4 wait for the next call
        // or Final. The array is cut to the true length afterwards.
        out.resize(old + n + AesBlockLength);
        int written = 0;
        if (EVP_CipherUpdate(fCtx, reinterpret_cast<unsigned char *>(out.data() + old), &written,
                             reinterpret_cast<const unsigned char *>(in), int(n)) != 1) {
            out.resize(old);
            Fail();
        }
        out.resize(old + written);
    }
    // Must be called once after the last Update. When encrypting it writes the padded last block,
    // which exists even for full blocks: 32 bytes become 48. When decrypting it checks and removes
    // the padding, so damaged data or a wrong key usually shows only here.
    void Final(QByteArray &out)
    {
        const qsizetype old = out.size();
        out.resize(old + AesBlockLength);
        int written = 0;
        if (EVP_CipherFinal_ex(fCtx, reinterpret_cast<unsigned char *>(out.data() + old), &written) != 1) {
            out.resize(old);
            Fail();
        }
        out.resize(old + written);
    }

private:
    [[noreturn]] void Fail()
    {
        // Fetched for decryption too, although the message leaves it out, because the call also
        // empties OpenSSL's error queue.
        const QString detail = OpenSslErrorText();
        if (fEncrypt)
            throw ECryptoError(QString::fromUtf8(CryptoText::CipherFailed).arg(detail));
        throw ECryptoError(QString::fromUtf8(CryptoText::DecryptFailed));
    }

    EVP_CIPHER_CTX *fCtx = nullptr;
    bool fEncrypt;
};

QByteArray CipherBytes(const QByteArray &key, const QByteArray &iv, bool encrypt, const QByteArray &in)
{
    AesCbc aes(key, iv, encrypt);
    QByteArray out;
    out.reserve(in.size() + AesBlockLength);
    aes.Update(in.constData(), in.size(), out);
    aes.Final(out);
    return out;
}

// Runs the whole of an open device through the cipher in chunks; sink receives each output piece.
template <typename Sink>
void CipherDevice(const QByteArray &key, const QByteArray &iv, bool encrypt, QIODevice &in, Sink &&sink)
{
    AesCbc aes(key, iv, encrypt);
    QByteArray chunk(ChunkSize, Qt::Uninitialized);
    QByteArray out;
    out.reserve(ChunkSize + AesBlockLength);
    for (;;) {
        // A read may return fewer bytes than asked. That does no harm, as the cipher carries
        // partial blocks over to the next piece.
        const qint64 n = in.read(chunk.data(), ChunkSize);
        if (n < 0)
            throw ECryptoError(QString::fromUtf8(CryptoText::ReadFailed).arg(in.errorString()));
        if (n == 0)
            break;
        out.clear();
        aes.Update(chunk.constData(), n, out);
        sink(out);
    }
    // The last block comes out only here, after earlier pieces have already reached the sink. When
    // decrypting, the padding is also checked only now, so a caller must not treat its output as
    // complete until this function has returned.
    out.clear();
    aes.Final(out);
    sink(out);
}

// Also prepares the device: a random-access one is rewound, so its whole content is processed
// wherever it stood. A sequential one cannot be rewound and is taken from its present position.
bool IsEmptyInput(QIODevice &in)
{
    if (!in.isOpen() || !in.isReadable())
        throw ECryptoError(QString::fromUtf8(CryptoText::ReadFailed).arg(in.errorString()));
    if (!in.isSequential()) {
        in.seek(0);
        return in.size() == 0;
    }
    return in.atEnd() && in.bytesAvailable() == 0;
}

// Takes over the bytes without copying them and returns an open stream at position 0, owned by the
// caller.
std::unique_ptr<QIODevice> MemoryStream(QByteArray &&bytes)
{
    auto buf = std::make_unique<QBuffer>();
    buf->setData(std::move(bytes));
    buf->open(QIODevice::ReadWrite);
    buf->seek(0);
    return buf;
}

} // namespace

ECryptoError::ECryptoError(const QString &Message, const char *SourceName, int SourceLine)
    : std::runtime_error(Message.toStdString()), fMessage(Message),
      fSourceName(SourceName ? QString::fromLatin1(SourceName) : QString()), fSourceLine(SourceLine)
{
}

// ---------------------------------------------------------------------------------------------
// TWinCrypto

QByteArray TWinCrypto::RandomBinary(int Size)
{
    if (Size < 0)
        throw ECryptoError(QStringLiteral("RandomBinary: negative size"), "WinCrypto.cpp", __LINE__);
    QByteArray bytes(Size, '\0');
    // Size 0 gives an empty array without asking the generator.
    if (Size > 0 && RAND_bytes(reinterpret_cast<unsigned char *>(bytes.data()), Size) != 1)
        throw ECryptoError(QString::fromUtf8(CryptoText::NoRandom).arg(OpenSslErrorText()));
    return bytes;
}

// Maps v from the full 32-bit range onto 0 to Range, both ends included, rounding to the nearest
// integer. For Range 10, v = 2147483648 gives 21474836480 / 4294967295, which is 5 with remainder
// 5, hence 5; the largest v gives 10. A negative Range mirrors the result.
int WinCryptoDetail::ScaleRandom(quint32 v, int Range)
{
    constexpr quint64 Den = 4294967295u;
    const bool negative = Range < 0;
    // Widened before the sign change, because the negated smallest int does not fit an int.
    const quint64 magnitude = negative ? quint64(-(qint64(Range))) : quint64(Range);
    const quint64 num = magnitude * v; // < 2^63
    quint64 q = num / Den;
    const quint64 r = num % Den;
    if (2 * r > Den || (2 * r == Den && (q & 1)))
        ++q;
    return negative ? int(-qint64(q)) : int(q);
}

int TWinCrypto::GenerateRandom(int Range)
{
    QByteArray b = RandomBinary(4);
    const auto *u = reinterpret_cast<const unsigned char *>(b.constData());
    // The first byte is the highest, so the value does not depend on the machine's byte order: 1,
    // 2, 3, 4 give 16909060.
    const quint32 v = (quint32(u[0]) << 24) | (quint32(u[1]) << 16) | (quint32(u[2]) << 8) | quint32(u[3]);
    ProtectBinary(b);
    return WinCryptoDetail::ScaleRandom(v, Range);
}

// Overwrites the bytes but keeps the length, so isEmpty() does not tell a wiped array from a
// filled one. data() detaches from a shared buffer first, so other copies keep their content.
// OPENSSL_cleanse is used because the compiler may drop a plain memset on a buffer that is about
// to die.
void TWinCrypto::ProtectBinary(QByteArray &Binary)
{
    if (!Binary.isEmpty())
        OPENSSL_cleanse(Binary.data(), size_t(Binary.size()));
}

QString TWinCrypto::EncodeAsBase64(const QByteArray &Buffer)
{
    // "n/a" stands for no bytes, and DecodeFromBase64 turns it back into an empty array. With
    // three characters it cannot be mistaken for padded Base64.
    if (Buffer.isEmpty())
        return QStringLiteral("n/a");
    return QString::fromLatin1(Buffer.toBase64());
}

QByteArray TWinCrypto::DecodeFromBase64(const QString &Base64)
{
    if (Base64.compare(QLatin1String("n/a"), Qt::CaseInsensitive) == 0)
        return QByteArray();
    QByteArray out;
    if (!DecodeStrictBase64(Base64, out))
        throw ECryptoError(QString::fromUtf8(CryptoText::InvalidBase64));
    return out;
}

QByteArray TWinCrypto::StreamToIBuffer(QIODevice &Stream)
{
    // Rewinds where possible, so the whole content is returned and not just the rest.
    if (!Stream.isSequential())
        Stream.seek(0);
    return Stream.readAll();
}

std::unique_ptr<QIODevice> TWinCrypto::CreateStreamFromIBuffer(const QByteArray &Buffer)
{
    // The copy shares its data with Buffer until one of them is written, so writing to the stream
    // leaves Buffer unchanged.
    return MemoryStream(QByteArray(Buffer));
}

void TWinCrypto::WriteIBufferToFile(const QByteArray &Buffer, const QString &FileName)
{
    QFile f(FileName);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw ECryptoError(QString::fromUtf8(CryptoText::CannotWrite).arg(FileName, f.errorString()));
    // The flush brings a write error, such as a full disk, to light here, where it can still be
    // reported.
    if (f.write(Buffer) != Buffer.size() || !f.flush())
        throw ECryptoError(QString::fromUtf8(CryptoText::CannotWrite).arg(FileName, f.errorString()));
}

// ---------------------------------------------------------------------------------------------
// TSymmetricCrypto

namespace {
std::once_flag gSingletonOnce;
std::unique_ptr<TSymmetricCrypto> gSingleton; // freed at program end
// Lets IsCryptoUsed look at the singleton without creating it. It is set only after the object is
// fully built.
std::atomic<TSymmetricCrypto *> gSingletonRef{nullptr};
}

TSymmetricCrypto &TSymmetricCrypto::GetSingleton()
{
    std::call_once(gSingletonOnce, [] {
        struct Maker : TSymmetricCrypto {};
        gSingleton = std::make_unique<Maker>();
        gSingletonRef.store(gSingleton.get());
    });
    return *gSingleton;
}

bool TSymmetricCrypto::IsCryptoUsed()
{
    // Null until GetSingleton has been called once, which counts as not used.
    const TSymmetricCrypto *s = gSingletonRef.load();
    return s && !s->fKey.isEmpty() && !s->fIV.isEmpty();
}

TSymmetricCrypto::~TSymmetricCrypto()
{
    ProtectBinary(fKey);
    ProtectBinary(fIV);
}

void TSymmetricCrypto::GenerateAESKeyAndIV(int KeySizeInBits)
{
    // The remainder check matters because the division would round 129 bits down to a valid 16
    // bytes. Accepted are 128, 192 and 256.
    if (KeySizeInBits % 8 != 0 || !IsValidKeyLength(KeySizeInBits / 8))
        throw ECryptoError(QString::fromUtf8(CryptoText::InvalidKeySize).arg(KeySizeInBits), "WinCrypto.cpp", __LINE__);
    // Both values are drawn before either member changes, so a failing random source leaves the
    // old pair in place.
    QByteArray key = RandomBinary(KeySizeInBits / 8);
    QByteArray iv = RandomBinary(AesBlockLength);
    // Wiped before the assignment, which would otherwise release the old buffer with the key still
    // in it.
    ProtectBinary(fKey);
    fKey = key;
    fKeyAsBase64 = EncodeAsBase64(key);
    ProtectBinary(fIV);
    fIV = iv;
}

void TSymmetricCrypto::ImportAESKey(const QString &KeyAsBase64)
{
    QByteArray key;
    // An empty text decodes without error and is refused by the length check.
    if (!DecodeStrictBase64(KeyAsBase64, key) || !IsValidKeyLength(key.size()))
        throw ECryptoError(QString::fromUtf8(CryptoText::InvalidKey), "WinCrypto.cpp", __LINE__);
    ProtectBinary(fKey);
    fKey = key;
    // KeyAndIV exports this text, so it must change together with fKey.
    fKeyAsBase64 = KeyAsBase64;
}

void TSymmetricCrypto::ImportIV(const QString &IVAsBase64)
{
    QByteArray iv;
    if (!DecodeStrictBase64(IVAsBase64, iv) || iv.size() != AesBlockLength)
        throw ECryptoError(QString::fromUtf8(CryptoText::InvalidIV), "WinCrypto.cpp", __LINE__);
    ProtectBinary(fIV);
    fIV = iv;
}

QString TSymmetricCrypto::IVAsBase64() const
{
    // Without this check EncodeAsBase64 would return "n/a" as if it were a vector.
    CRYPTO_ASSERT(!fIV.isEmpty(), "Missing IV in ExportIV");
    return EncodeAsBase64(fIV);
}

QString TSymmetricCrypto::KeyAndIV() const
{
    CRYPTO_ASSERT(!fKeyAsBase64.isEmpty(), "Missing key in ExportKeyAndIV");
    // "#" is not in the Base64 alphabet, so SetKeyAndIV can split the text without ambiguity.
    return fKeyAsBase64 + QLatin1Char('#') + IVAsBase64();
}

void TSymmetricCrypto::SetKeyAndIV(const QString &Value)
{
    // Both parts are checked before either is taken, so a bad text never leaves half a key.
    const QStringList parts = Value.split(QLatin1Char('#'));
    QByteArray key, iv;
    const bool ok = parts.size() == 2 && DecodeStrictBase64(parts[0], key) && IsValidKeyLength(key.size())
                    && DecodeStrictBase64(parts[1], iv) && iv.size() == AesBlockLength;
    // The trial copies are wiped before the check, so they do not linger when it throws. The
    // import calls decode the parts again.
    ProtectBinary(key);
    ProtectBinary(iv);
    CRYPTO_ASSERT(ok, "Invalid KeyAndIV format");
    ImportAESKey(parts[0]);
    ImportIV(parts[1]);
}

void TSymmetricCrypto::RequireKeyAndIV(const char *KeyMessage, const char *IVMessage, int Line) const
{
    if (fKey.isEmpty())
        throw ECryptoError(QString::fromLatin1(KeyMessage), "WinCrypto.cpp", Line);
    if (fIV.isEmpty())
        throw ECryptoError(QString::fromLatin1(IVMessage), "WinCrypto.cpp", Line);
}

QByteArray TSymmetricCrypto::DocumentIV(const QByteArray &ID) const
{
    CRYPTO_ASSERT(ID.size() >= AesBlockLength, "Too small ID");
    // Each document gets its own vector: the stored vector mixed into the document's id, so
    // equal texts in different documents encrypt differently. CBC uses the first block.
    QByteArray iv = ID.left(AesBlockLength);
    // XOR byte by byte: 0x0F in the id and 0xF0 in the stored vector give 0xFF. Decryption must
    // derive the same vector, so it needs the same id and the same stored vector as encryption.
    for (int i = 0; i < AesBlockLength && i < fIV.size(); ++i)
        iv[i] = char(iv[i] ^ fIV[i]);
    return iv;
}

QString TSymmetricCrypto::EncryptToBase64(const QString &ClearText, const QByteArray &ID) const
{
    // An empty text stays empty and needs no key. This is unambiguous, because padding makes real
    // cipher text at least 16 bytes long; DecrytClearText relies on the same rule.
    if (ClearText.isEmpty())
        return QString();
    RequireKeyAndIV("Missing key in EncryptToBase64", "Missing IV in EncryptToBase64", __LINE__);
    QByteArray clear = StrToIBuffer(ClearText);
    const QByteArray cipher = CipherBytes(fKey, DocumentIV(ID), true, clear);
    ProtectBinary(clear);
    return QString::fromLatin1(cipher.toBase64());
}

QString TSymmetricCrypto::DecrytClearText(const QString &EncryptedBase64, const QByteArray &ID) const
{
    if (EncryptedBase64.isEmpty())
        return QString();
    RequireKeyAndIV("Missing key in DecrytClearText", "Missing IV in DecrytClearText", __LINE__);
    const QByteArray iv = DocumentIV(ID);
    QByteArray cipher;
    if (!DecodeStrictBase64(EncryptedBase64, cipher))
        throw ECryptoError(QString::fromUtf8(CryptoText::DecryptFailed));
    QByteArray clear = CipherBytes(fKey, iv, false, cipher);
    // Every encrypted text is UTF-8. Without a MAC, a wrong key still passes the padding check
    // about once in 256; the bytes it gives are then no UTF-8 and are refused as well, so a
    // wrong key never yields a text.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // In stateless mode a sequence cut off at the end counts as an error instead of being kept for
    // a next call.
    const QString text = utf8.decode(clear);
    // Wiped before the error check, so the refused bytes do not stay in memory either.
    ProtectBinary(clear);
    if (utf8.hasError())
        throw ECryptoError(QString::fromUtf8(CryptoText::DecryptFailed));
    return text;
}

std::unique_ptr<QIODevice> TSymmetricCrypto::EncryptClearStream(QIODevice &ClearStream) const
{
    // An empty input gives a null pointer, not an empty stream, and does so before the key is
    // checked. Callers must test for it.
    if (IsEmptyInput(ClearStream))
        return nullptr;
    RequireKeyAndIV("Missing key in DecrytClearText", "Missing IV in DecrytClearText", __LINE__);
    QByteArray result;
    if (!ClearStream.isSequential())
        result.reserve(ClearStream.size() + AesBlockLength);
    // The pieces are collected in memory, so the full result is held at once, unlike in
    // DecrytFile.
    CipherDevice(fKey, fIV, true, ClearStream, [&](const QByteArray &piece) { result.append(piece); });
    return MemoryStream(std::move(result));
}

std::unique_ptr<QIODevice> TSymmetricCrypto::DecrytClearStream(QIODevice &EncryptedStream) const
{
    if (IsEmptyInput(EncryptedStream))
        return nullptr;
    RequireKeyAndIV("Missing key in DecrytClearText", "Missing IV in DecrytClearText", __LINE__);
    QByteArray result;
    if (!EncryptedStream.isSequential())
        result.reserve(EncryptedStream.size());
    // A padding error throws out of this call, so the partly decrypted result is discarded and
    // never returned.
    CipherDevice(fKey, fIV, false, EncryptedStream, [&](const QByteArray &piece) { result.append(piece); });
    return MemoryStream(std::move(result));
}

std::unique_ptr<QIODevice> TSymmetricCrypto::EncryptFromFile(const QString &ClearFileName) const
{
    QFile f(ClearFileName);
    if (!f.open(QIODevice::ReadOnly))
        throw ECryptoError(QString::fromUtf8(CryptoText::CannotOpen).arg(ClearFileName, f.errorString()));
    // The result lives in memory and does not depend on the file, which closes on return. An empty
    // file gives null.
    return EncryptClearStream(f);
}

void TSymmetricCrypto::DecrytFile(const QString &EncryptedFileName, const QString &ClearFileName) const
{
    QFile in(EncryptedFileName);
    if (!in.open(QIODevice::ReadOnly))
        throw ECryptoError(QString::fromUtf8(CryptoText::CannotOpen).arg(EncryptedFileName, in.errorString()));
    // No AES cipher text is empty: an empty file is damaged, and writing an empty clear file
    // would let a restore swap an empty database in.
    if (in.size() == 0)
        throw ECryptoError(QString::fromUtf8(CryptoText::EmptyEncryptedFile).arg(EncryptedFileName));
    RequireKeyAndIV("Missing key in DecrytClearText", "Missing IV in DecrytClearText", __LINE__);
    // QSaveFile writes to a temporary file and puts it in place only on commit. An existing clear
    // file therefore survives until the whole input, final padding included, has been decrypted.
    // The input and key checks come earlier, so they fail before any output is opened.
    QSaveFile out(ClearFileName);
    if (!out.open(QIODevice::WriteOnly))
        throw ECryptoError(QString::fromUtf8(CryptoText::CannotWrite).arg(ClearFileName, out.errorString()));
    try {
        CipherDevice(fKey, fIV, false, in, [&](const QByteArray &piece) {
            // A short write counts as a failure, so a truncated file is never committed.
            if (out.write(piece) != piece.size())
                throw ECryptoError(QString::fromUtf8(CryptoText::CannotWrite).arg(ClearFileName, out.errorString()));
        });
    } catch (...) {
        out.cancelWriting();
        throw;
    }
    // Errors that show only when the data is finally written or renamed are reported here.
    if (!out.commit())
        throw ECryptoError(QString::fromUtf8(CryptoText::CannotWrite).arg(ClearFileName, out.errorString()));
}
