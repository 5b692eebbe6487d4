/*
 * Tests the random, Base64, stream and file helpers of TWinCrypto and the AES-CBC encryption of
 * TSymmetricCrypto. Texts are encrypted with a vector made from the stored one and a document id,
 * while streams and files use the stored vector directly; several tests rely on that difference to
 * turn one form into the other. Results are compared with the openssl command line in both
 * directions, so the format is fixed from outside and not just by a round trip. The failure tests
 * check the exception and also what must survive it, such as the old key or the old target file.
 * Keys, vectors and ids come from fixed formulas, which keeps those tests repeatable.
 */
#include "base/WinCrypto.h"

#include "tests/support/TestSupport.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QFile>
#include <QSet>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <thread>

namespace {

// A fresh helper object per test; the program itself only ever uses the singleton.
struct FreshCrypto : TSymmetricCrypto {};

// Repeatable filler for keys, vectors and ids: Bytes(2, 1) is 16, 53. Seeds less than 256 apart
// differ at every position, so two such keys or ids never share a byte in the same place.
QByteArray Bytes(int n, int seed)
{
    QByteArray b(n, '\0');
    for (int i = 0; i < n; ++i)
        b[i] = char((i * 37 + seed * 11 + 5) & 0xFF);
    return b;
}

// Builds the text that SetKeyAndIV reads and KeyAndIV returns. "#" does not occur in the Base64
// alphabet, so it can only be the separator.
QString KeyText(const QByteArray &key, const QByteArray &iv)
{
    return QString::fromLatin1(key.toBase64()) + QLatin1Char('#') + QString::fromLatin1(iv.toBase64());
}

QString Hex(const QByteArray &b) { return QString::fromLatin1(b.toHex()); }

// Works out a document's vector independently of the class, so that openssl and the stream methods
// can be given the same one. Both arguments need at least 16 bytes; further id bytes are ignored,
// and an id of zeros gives back iv itself.
QByteArray XorIV(const QByteArray &id, const QByteArray &iv)
{
    QByteArray r = id.left(16);
    for (int i = 0; i < 16; ++i)
        r[i] = char(r[i] ^ iv[i]);
    return r;
}

// The marker keeps an absent file apart from an empty one, which would also read as an empty
// array.
QByteArray ReadFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// A failed ASSERT leaves just this helper, and the calling test runs on with the failure recorded.
// ASSERT also needs a function that returns void. The file is closed on return, so other code and
// openssl can read it at once.
void WriteFile(const QString &path, const QByteArray &data)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(data), data.size());
}

// openssl names the cipher by key bits: a 16-byte key gives "-aes-128-cbc".
QString AesName(const QByteArray &key) { return QStringLiteral("-aes-%1-cbc").arg(key.size() * 8); }

// Runs a call that must fail with exactly this message.
void ExpectCryptoError(const std::function<void()> &call, const QString &message)
{
    // A missing exception is recorded without stopping, so a loop over cases goes on to the next
    // one. An exception of another type is not caught here and fails the test.
    try {
        call();
        ADD_FAILURE() << "no exception, expected " << message.toStdString();
    } catch (const ECryptoError &e) {
        EXPECT_EQ(e.Message(), message);
    }
}

// Broken padding and bytes that are no UTF-8 give this same message, so the two causes cannot be
// told apart by it.
const QString DecryptFailed = QStringLiteral("Entschlüsselung fehlgeschlagen: falscher Schlüssel oder beschädigte Daten");

// A 256-bit key made from a number: distinct numbers give unrelated keys.
QByteArray NumberedKey(int n)
{
    return QCryptographicHash::hash(QByteArray::number(n), QCryptographicHash::Sha256);
}

// The first numbered key from 1 on with which Decrypt ends in padding that holds (Holds) or
// that breaks (!Holds). A wrong key breaks the padding for most keys and keeps it for about one
// in 256, so both kinds are found among the first few thousand; the search over fixed data is
// the same in every run.
QByteArray WrongKey(bool Holds, const QByteArray &IV, const std::function<void(const TSymmetricCrypto &)> &Decrypt)
{
    // The limit makes a miss practically impossible: at one in 256, the chance that 20000 keys all
    // break the padding is about e^-78.
    for (int n = 1; n <= 20000; ++n) {
        FreshCrypto k;
        k.SetKeyAndIV(KeyText(NumberedKey(n), IV));
        bool holds = true;
        try {
            // Decrypt has to report broken padding as ECryptoError and must bring the same result
            // on every call, since it runs once for each key tried.
            Decrypt(k);
        } catch (const ECryptoError &) {
            holds = false;
        }
        if (holds == Holds)
            return NumberedKey(n);
    }
    // Empty means that no key was found; callers assert on it before they build a key text from
    // the result.
    return QByteArray();
}

} // namespace

TEST(WinCrypto, ScaleRandomMapsFourBytesOntoTheClosedRange)
{
    // The result is the range times the share of v in the 32-bit span, rounded to the nearest
    // integer. For 64424510 and 100 the product 6442451000 lies just above one and a half times
    // 0xFFFFFFFF, which is 6442450942.5, so the result is 2; one less in v falls below it and
    // gives 1. A negative range mirrors the result, and the largest int must not overflow on the
    // way.
    struct { quint32 v; int range; int expected; } cases[] = {
        {0u, 1000, 0},
        {0xFFFFFFFFu, 1000, 1000},
        {0xFFFFFFFFu, 1, 1},
        {0x7FFFFFFFu, 1, 0},           // just below one half
        {0x80000000u, 1, 1},           // just above one half
        {42949673u, 100, 1},           // 1.0000000...
        {64424509u, 100, 1},           // 1.4999999...
        {64424510u, 100, 2},           // 1.5000000... rounds up
        {0xFFFFFFFFu, 2147483647, 2147483647},
        {0x80000000u, -10, -5},
        {0xFFFFFFFFu, -10, -10},
        {123456789u, 0, 0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(WinCryptoDetail::ScaleRandom(c.v, c.range), c.expected) << c.v << " range " << c.range;
}

TEST(WinCrypto, GenerateRandomStaysWithinRangeAndReachesBothEnds)
{
    QSet<int> seen;
    // The range is closed, so GenerateRandom(6) has seven possible values, 0 and 6 included. Code
    // that needs an index below n has to ask for n - 1.
    for (int i = 0; i < 400; ++i) {
        const int r = TWinCrypto::GenerateRandom(1);
        ASSERT_TRUE(r == 0 || r == 1) << r;
        seen.insert(r);
        const int s = TWinCrypto::GenerateRandom(6);
        ASSERT_GE(s, 0);
        ASSERT_LE(s, 6);
    }
    EXPECT_EQ(seen.size(), 2); // both values in 400 draws; missing one has odds of 2^-399
    EXPECT_EQ(TWinCrypto::GenerateRandom(0), 0);
}

TEST(WinCrypto, RandomBinaryGivesFreshBytesOfTheAskedSize)
{
    const QByteArray a = TWinCrypto::RandomBinary(32);
    const QByteArray b = TWinCrypto::RandomBinary(32);
    EXPECT_EQ(a.size(), 32);
    EXPECT_NE(a, b);
    // Zero bytes are a valid request with an empty result; a negative size is an error.
    EXPECT_TRUE(TWinCrypto::RandomBinary(0).isEmpty());
    EXPECT_THROW(TWinCrypto::RandomBinary(-1), ECryptoError);
}

TEST(WinCrypto, Base64UsesStandardAlphabetPaddingAndNoLineBreaksWithNaForEmpty)
{
    // Empty data has a text of its own instead of an empty string, and the decoder below turns it
    // back into empty data in upper or lower case.
    EXPECT_EQ(TWinCrypto::EncodeAsBase64(QByteArray()), QStringLiteral("n/a"));
    // These three bytes split into the 6-bit values 62, 63, 62, 63, the two places where the
    // standard and the URL alphabet differ.
    EXPECT_EQ(TWinCrypto::EncodeAsBase64(QByteArray::fromHex("fbffbf")), QStringLiteral("+/+/"));
    EXPECT_EQ(TWinCrypto::EncodeAsBase64(QByteArray("ab")), QStringLiteral("YWI="));
    // 100 bytes make 34 groups of four characters, long enough for an encoder that wraps lines at
    // 76 characters to insert a break.
    const QString longText = TWinCrypto::EncodeAsBase64(QByteArray(100, '\xff'));
    EXPECT_EQ(longText.size(), 136);
    EXPECT_FALSE(longText.contains(QLatin1Char('\n')));

    for (const char *na : {"n/a", "N/A", "N/a"})
        EXPECT_TRUE(TWinCrypto::DecodeFromBase64(QString::fromLatin1(na)).isEmpty()) << na;
    EXPECT_EQ(TWinCrypto::DecodeFromBase64(QStringLiteral("+/+/")), QByteArray::fromHex("fbffbf"));
    EXPECT_EQ(TWinCrypto::DecodeFromBase64(longText), QByteArray(100, '\xff'));

    // Missing padding, a foreign character, a trailing newline, the URL alphabet and padding in
    // the middle. By default QByteArray::fromBase64 skips characters it does not know, so plain
    // use of it would let some of these through.
    for (const char *bad : {"YWI", "YW$=", "YWI=\n", "-_-_", "YQ==YQ=="})
        EXPECT_THROW(TWinCrypto::DecodeFromBase64(QString::fromLatin1(bad)), ECryptoError) << bad;
}

TEST(WinCrypto, ProtectBinaryZeroesEveryByte)
{
    QByteArray secret("geheim!");
    QByteArray shared = secret; // a second reference must not keep the clear bytes alive here
    // QByteArray shares its data until one side writes, so zeroing detaches secret first: its own
    // bytes become zero at unchanged length, while shared still holds the text. Each further copy
    // has to be zeroed for itself.
    TWinCrypto::ProtectBinary(secret);
    EXPECT_EQ(secret, QByteArray(7, '\0'));
    EXPECT_EQ(shared, QByteArray("geheim!"));
    QByteArray empty;
    TWinCrypto::ProtectBinary(empty);
    EXPECT_TRUE(empty.isEmpty());
}

TEST(WinCrypto, TextStreamAndFileConversions)
{
    const QString text = QStringLiteral("Grüezi € 24:00");
    // The literal is split after \xbc because a hex escape takes every hex digit that follows, and
    // the "e" of "ezi" is one.
    EXPECT_EQ(TWinCrypto::StrToIBuffer(text), QByteArray("Gr\xc3\xbc" "ezi \xe2\x82\xac 24:00"));
    EXPECT_EQ(TWinCrypto::IBufferToStr(TWinCrypto::StrToIBuffer(text)), text);

    auto stream = TWinCrypto::CreateStreamFromIBuffer(QByteArray("abcdef"));
    ASSERT_TRUE(stream);
    EXPECT_EQ(stream->pos(), 0);
    stream->seek(4);
    EXPECT_EQ(TWinCrypto::StreamToIBuffer(*stream), QByteArray("abcdef")); // always from 0

    const QString file = TestSupport::NewTempDir() + QStringLiteral("/out.bin");
    // The longer old content matters: without truncation, 996 of its bytes would still follow the
    // four new ones.
    WriteFile(file, QByteArray(1000, 'x'));
    TWinCrypto::WriteIBufferToFile(QByteArray("kurz"), file);
    EXPECT_EQ(ReadFile(file), QByteArray("kurz")); // truncated, not overwritten in place
    // Missing directories are not created; the write fails with ECryptoError.
    EXPECT_THROW(TWinCrypto::WriteIBufferToFile("x", TestSupport::NewTempDir() + "/no/such/dir/f"), ECryptoError);
}

TEST(SymmetricCrypto, KeyTextRoundTripsForEveryKeySize)
{
    // The three AES key lengths in bytes. The vector stays at 16 for all of them, since it follows
    // the block size and not the key size.
    for (int size : {16, 24, 32}) {
        FreshCrypto c;
        const QString text = KeyText(Bytes(size, size), Bytes(16, 3));
        c.SetKeyAndIV(text);
        EXPECT_EQ(c.KeyAndIV(), text);
        EXPECT_EQ(c.KeyAsBase64(), QString::fromLatin1(Bytes(size, size).toBase64()));
        EXPECT_EQ(c.IVAsBase64(), QString::fromLatin1(Bytes(16, 3).toBase64()));
    }
}

TEST(SymmetricCrypto, BadKeyTextIsRefusedAndTheOldKeyStaysInForce)
{
    const QString good = KeyText(Bytes(32, 1), Bytes(16, 2));
    const QString k16 = QString::fromLatin1(Bytes(16, 1).toBase64());
    const QString iv = QString::fromLatin1(Bytes(16, 2).toBase64());
    // Several entries pair a valid 16-byte key with a bad vector. If SetKeyAndIV took over the key
    // before checking the vector, the 32-byte key set first would be gone, and the checks below
    // would notice.
    const QString bad[] = {
        QString(),
        QStringLiteral("ohne Nummernzeichen"),
        k16,                                                   // no "#"
        k16 + "#" + iv + "#" + iv,                             // three parts
        k16 + "#",                                             // empty IV
        "#" + iv,                                              // empty key
        QString::fromLatin1(Bytes(15, 1).toBase64()) + "#" + iv, // key of 15 bytes
        QString::fromLatin1(Bytes(20, 1).toBase64()) + "#" + iv, // key of 20 bytes
        k16 + "#" + QString::fromLatin1(Bytes(15, 2).toBase64()), // IV of 15 bytes
        k16 + "#" + QString::fromLatin1(Bytes(17, 2).toBase64()), // IV of 17 bytes
        QStringLiteral("n/a#n/a"),
        QStringLiteral("AAAA$AAAAAAAAAAAAAAAAA==#") + iv,    // not Base64
    };
    const QByteArray id = Bytes(18, 9);
    for (const QString &text : bad) {
        FreshCrypto c;
        c.SetKeyAndIV(good);
        // Encryption is repeatable for the same key, vector, id and text, so an equal cipher text
        // afterwards proves that the key in use is unchanged, not just the text that KeyAndIV
        // reports.
        const QString before = c.EncryptToBase64(QStringLiteral("Testtext"), id);
        ExpectCryptoError([&] { c.SetKeyAndIV(text); }, QStringLiteral("Invalid KeyAndIV format"));
        EXPECT_EQ(c.KeyAndIV(), good) << text.toStdString();
        EXPECT_EQ(c.EncryptToBase64(QStringLiteral("Testtext"), id), before) << text.toStdString();
    }
}

TEST(SymmetricCrypto, SingleKeyAndIVImportsCheckTheirLengths)
{
    FreshCrypto c;
    c.SetKeyAndIV(KeyText(Bytes(16, 1), Bytes(16, 2)));
    EXPECT_THROW(c.ImportAESKey(QString::fromLatin1(Bytes(31, 1).toBase64())), ECryptoError);
    // 32 bytes would do for a key but not for a vector; each import has its own length rule.
    EXPECT_THROW(c.ImportIV(QString::fromLatin1(Bytes(32, 1).toBase64())), ECryptoError);
    EXPECT_EQ(c.KeyAndIV(), KeyText(Bytes(16, 1), Bytes(16, 2)));
    // Each setter replaces its own half and leaves the other: the key grows from 16 to 24 bytes
    // here while the old vector is still in place.
    c.SetKeyAsBase64(QString::fromLatin1(Bytes(24, 5).toBase64()));
    c.SetIVAsBase64(QString::fromLatin1(Bytes(16, 6).toBase64()));
    EXPECT_EQ(c.KeyAndIV(), KeyText(Bytes(24, 5), Bytes(16, 6)));
}

TEST(SymmetricCrypto, MissingKeyOrVectorRaisesTheNamedAssertion)
{
    // One object lacks both parts and the other lacks just the vector. The first must report the
    // key where a method needs both, which fixes the order of the two checks.
    FreshCrypto none;
    FreshCrypto keyOnly;
    keyOnly.ImportAESKey(QString::fromLatin1(Bytes(32, 1).toBase64()));
    const QByteArray id = Bytes(16, 1);
    // A whole block of cipher text and an id of full length, so that no other check can be the one
    // that fails.
    const QString cipher = QString::fromLatin1(Bytes(16, 7).toBase64());
    QBuffer stream;
    // The stream and the file must not be empty: empty input returns before the key is looked at,
    // and no exception would come.
    stream.setData("Inhalt");
    stream.open(QIODevice::ReadOnly);
    const QString file = TestSupport::NewTempDir() + QStringLiteral("/clear.bin");
    WriteFile(file, "Inhalt");

    // The texts are compared letter by letter. The stream and file methods report the name
    // DecrytClearText, encryption included, and KeyAndIV reports a missing vector under ExportIV.
    // IVAsBase64 needs no key, so both of its columns hold the same text.
    struct Case { const char *what; std::function<void(const TSymmetricCrypto &)> call; const char *noKey; const char *noIV; };
    const Case cases[] = {
        {"EncryptToBase64", [&](const TSymmetricCrypto &c) { c.EncryptToBase64("x", id); },
         "Missing key in EncryptToBase64", "Missing IV in EncryptToBase64"},
        {"DecrytClearText", [&](const TSymmetricCrypto &c) { c.DecrytClearText(cipher, id); },
         "Missing key in DecrytClearText", "Missing IV in DecrytClearText"},
        {"EncryptClearStream", [&](const TSymmetricCrypto &c) { c.EncryptClearStream(stream); },
         "Missing key in DecrytClearText", "Missing IV in DecrytClearText"},
        {"DecrytClearStream", [&](const TSymmetricCrypto &c) { c.DecrytClearStream(stream); },
         "Missing key in DecrytClearText", "Missing IV in DecrytClearText"},
        {"EncryptFromFile", [&](const TSymmetricCrypto &c) { c.EncryptFromFile(file); },
         "Missing key in DecrytClearText", "Missing IV in DecrytClearText"},
        {"DecrytFile", [&](const TSymmetricCrypto &c) { c.DecrytFile(file, file + ".out"); },
         "Missing key in DecrytClearText", "Missing IV in DecrytClearText"},
        {"KeyAndIV", [&](const TSymmetricCrypto &c) { c.KeyAndIV(); },
         "Missing key in ExportKeyAndIV", "Missing IV in ExportIV"},
        {"IVAsBase64", [&](const TSymmetricCrypto &c) { c.IVAsBase64(); },
         "Missing IV in ExportIV", "Missing IV in ExportIV"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ExpectCryptoError([&] { c.call(none); }, QString::fromLatin1(c.noKey));
        ExpectCryptoError([&] { c.call(keyOnly); }, QString::fromLatin1(c.noIV));
    }
    bool raised = false;
    try {
        none.EncryptToBase64("x", id);
    } catch (const ECryptoError &e) {
        raised = true;
        // The exception carries the bare file name of the place that raised it, without a
        // directory.
        EXPECT_EQ(e.SourceName(), QStringLiteral("WinCrypto.cpp"));
        EXPECT_GT(e.SourceLine(), 0);
    }
    EXPECT_TRUE(raised);
    // Neither call of DecrytFile above, without key or without vector, may have created the output
    // file.
    EXPECT_FALSE(QFile::exists(file + ".out"));
}

TEST(SymmetricCrypto, EmptyTextsPassWithoutKey)
{
    FreshCrypto c;
    // Empty text is handled before the id as well as before the key; otherwise the empty id would
    // raise "Too small ID".
    EXPECT_EQ(c.EncryptToBase64(QString(), QByteArray()), QString());
    EXPECT_EQ(c.DecrytClearText(QString(), QByteArray()), QString());
}

TEST(SymmetricCrypto, DocumentIdNeedsSixteenBytesAndOnlyTheFirstSixteenCount)
{
    FreshCrypto c;
    c.SetKeyAndIV(KeyText(Bytes(32, 1), Bytes(16, 2)));
    ExpectCryptoError([&] { c.EncryptToBase64(QStringLiteral("Text"), Bytes(15, 4)); }, QStringLiteral("Too small ID"));
    ExpectCryptoError([&] { c.DecrytClearText(QStringLiteral("AAAAAAAAAAAAAAAAAAAAAA=="), Bytes(15, 4)); },
                      QStringLiteral("Too small ID"));
    QByteArray id18 = Bytes(18, 4);
    // The first 16 bytes alone and the full 18 must give the same cipher text. Index 17 is then
    // changed, outside the part that counts, and decryption still succeeds.
    const QString with16 = c.EncryptToBase64(QStringLiteral("Text"), id18.left(16));
    EXPECT_EQ(c.EncryptToBase64(QStringLiteral("Text"), id18), with16);
    id18[17] = char(id18[17] ^ 0x55);
    EXPECT_EQ(c.DecrytClearText(with16, id18), QStringLiteral("Text"));
}

// Without a MAC a wrong key passes the padding check now and then; what it yields is then no
// UTF-8, and a text that does not decode as UTF-8 is refused rather than handed on as garbage.
TEST(SymmetricCrypto, DecryptedBytesThatAreNoUtf8AreRefused)
{
    FreshCrypto c;
    c.SetKeyAndIV(KeyText(Bytes(32, 1), Bytes(16, 2)));
    // A document id of 16 zero bytes makes the document's vector the stored one, so the stream
    // encryption with the stored vector makes the cipher text of any bytes.
    const QByteArray zeroId(16, '\0');
    // EncryptToBase64 takes a QString and so cannot carry freely chosen bytes, hence the detour
    // over the stream. The input must not be empty, because EncryptClearStream then returns
    // nullptr, which is dereferenced here.
    auto cipherOf = [&](const QByteArray &clear) {
        QBuffer in;
        in.setData(clear);
        in.open(QIODevice::ReadOnly);
        return QString::fromLatin1(TWinCrypto::StreamToIBuffer(*c.EncryptClearStream(in)).toBase64());
    };
    // Valid UTF-8 sent the same way decrypts, which shows that the refusals below come from the
    // bytes and not from the detour.
    EXPECT_EQ(c.DecrytClearText(cipherOf(QStringLiteral("Grüezi").toUtf8()), zeroId), QStringLiteral("Grüezi"));
    // 0xFF occurs nowhere in UTF-8, 0xFC is the Latin-1 code of "ü", and E2 82 is the euro sign
    // without its third byte. The last one shows that a character cut off at the end is refused
    // too.
    const QByteArray notUtf8[] = {QByteArray("\xFF\xFE abc"), QByteArray("Gr\xFC" "ezi"), QByteArray("ab\xE2\x82")};
    for (const QByteArray &bytes : notUtf8)
        ExpectCryptoError([&] { c.DecrytClearText(cipherOf(bytes), zeroId); },
                          QStringLiteral("Entschlüsselung fehlgeschlagen: falscher Schlüssel oder beschädigte Daten"));
}

TEST(SymmetricCrypto, DifferentDocumentsGiveDifferentCipherTexts)
{
    FreshCrypto c;
    c.SetKeyAndIV(KeyText(Bytes(32, 1), Bytes(16, 2)));
    const QString text = QStringLiteral("Kostenstelle 4711;Müller;Besprechung");
    const QByteArray idA = Bytes(18, 10), idB = Bytes(18, 11);
    const QString a = c.EncryptToBase64(text, idA);
    const QString b = c.EncryptToBase64(text, idB);
    EXPECT_NE(a, b);
    EXPECT_EQ(c.DecrytClearText(a, idA), text);
    EXPECT_EQ(c.DecrytClearText(b, idB), text);
    // A wrong document id changes only the first block, by the difference of the ids: the other
    // document's id turns it into bytes that are no UTF-8, which is refused; an id one bit off
    // in its first byte comes back with that bit changed, and everything after it intact.
    ExpectCryptoError([&] { c.DecrytClearText(a, idB); }, DecryptFailed);
    QByteArray oneBitOff = idA;
    // In CBC the first clear block is the decrypted block XOR the vector, and the id is part of
    // that vector. Flipping bit 0 turns "K" (0x4B) into "J" (0x4A); later blocks depend on the
    // cipher text before them and not on the id.
    oneBitOff[0] = char(oneBitOff[0] ^ 0x01);
    EXPECT_EQ(c.DecrytClearText(a, oneBitOff), QStringLiteral("J") + text.mid(1));
}

// A text of one block is garbled right into its padding by a wrong document id. The id's bytes
// go into the vector of the block, so the ids below change the padding byte exactly: one into
// no padding at all, one into a valid padding of two bytes.
TEST(SymmetricCrypto, WrongDocumentIdOnOneBlock)
{
    FreshCrypto c;
    c.SetKeyAndIV(KeyText(Bytes(32, 1), Bytes(16, 2)));
    const QString shortText = QStringLiteral("Besprechung 471"); // 15 bytes: one block, padding 01
    const QByteArray id = Bytes(16, 5);
    const QString cipher = c.EncryptToBase64(shortText, id);

    QByteArray broken = id;
    broken[15] = char(broken[15] ^ 0x80); // padding byte 0x81: no padding
    ExpectCryptoError([&] { c.DecrytClearText(cipher, broken); }, DecryptFailed);

    QByteArray holding = id;
    // 0x01 ^ 0x03 gives 0x02, which announces two padding bytes, so the byte before it has to be
    // 0x02 as well. That one holds "1" (0x31); XOR with 0x31 ^ 0x02 makes it 0x02. Both are then
    // stripped as padding and 14 characters remain.
    holding[15] = char(holding[15] ^ 0x03);                   // padding byte 0x02 ...
    holding[14] = char(holding[14] ^ shortText.at(14).toLatin1() ^ 0x02); // ... and its second byte
    EXPECT_EQ(c.DecrytClearText(cipher, holding), shortText.left(14));
}

TEST(SymmetricCrypto, PaddingAddsUpToOneWholeBlock)
{
    FreshCrypto c;
    c.SetKeyAndIV(KeyText(Bytes(16, 1), Bytes(16, 2)));
    // The padding is never empty, since its last byte tells how much to remove. 15 bytes fit into
    // one block with one byte added, while 16 bytes need a second block made of padding alone. The
    // size is (clear / 16 + 1) * 16.
    struct { int clear; int cipher; } cases[] = {{1, 16}, {15, 16}, {16, 32}, {17, 32}, {31, 32}, {32, 48}};
    for (const auto &k : cases) {
        // "a" is one byte in UTF-8, so the number of characters is also the number of bytes.
        const QString text(k.clear, QLatin1Char('a'));
        const QByteArray cipher = QByteArray::fromBase64(c.EncryptToBase64(text, Bytes(16, 3)).toLatin1());
        EXPECT_EQ(cipher.size(), k.cipher) << k.clear;
    }
}

TEST(SymmetricCrypto, CorruptOrForeignCipherTextRaisesAndNeverComesBackAsClearText)
{
    FreshCrypto c;
    c.SetKeyAndIV(KeyText(Bytes(32, 1), Bytes(16, 2)));
    FreshCrypto other;
    other.SetKeyAndIV(KeyText(Bytes(32, 9), Bytes(16, 2)));
    const QByteArray id = Bytes(16, 5);
    const QString cipher = c.EncryptToBase64(QStringLiteral("Geheimer Text"), id);
    // The last entry is valid Base64 of the wrong size: 13 clear bytes give a block of 16, or 24
    // characters. The 20 kept ones hold 15 bytes and "AAA=" adds two, making 17.
    const QString bad[] = {
        QStringLiteral("kein Base64!"),
        QString::fromLatin1(QByteArray(15, 'x').toBase64()), // not a whole block
        cipher.left(cipher.size() - 4) + QStringLiteral("AAA="),
    };
    for (const QString &b : bad)
        EXPECT_THROW(c.DecrytClearText(b, id), ECryptoError) << b.toStdString();
    // A wrong key mostly breaks the padding; where the padding holds by chance, the garbled
    // bytes are refused as text. The keys are picked by the padding alone: the stream form
    // checks nothing else, and with the document's vector it sees the same single block.
    QBuffer stream;
    stream.setData(QByteArray::fromBase64(cipher.toLatin1()));
    stream.open(QIODevice::ReadOnly);
    // One buffer can serve every key tried, because DecrytClearStream reads the whole stream
    // wherever it stands.
    auto decrypt = [&](const TSymmetricCrypto &k) { k.DecrytClearStream(stream); };
    // The cipher text was made with the id in its vector, but the stream form knows no id. The
    // combined vector is therefore set as the stored one during the search.
    const QByteArray docIV = XorIV(id, Bytes(16, 2));
    const QByteArray breaking = WrongKey(false, docIV, decrypt);
    const QByteArray holding = WrongKey(true, docIV, decrypt);
    ASSERT_FALSE(breaking.isEmpty());
    ASSERT_FALSE(holding.isEmpty());
    for (const QByteArray &key : {breaking, holding}) {
        // Here the plain vector goes in, since DecrytClearText mixes in the id itself; with docIV
        // the id would count twice and cancel out.
        other.SetKeyAndIV(KeyText(key, Bytes(16, 2)));
        ExpectCryptoError([&] { other.DecrytClearText(cipher, id); }, DecryptFailed);
    }
}

TEST(SymmetricCrypto, TextEncryptionMatchesOpenSslBothWays)
{
    const QString dir = TestSupport::NewTempDir();
    const QString text = QStringLiteral("Zeile 1 – Übergabe an openssl, 08:15 bis 17:45, Kostenstelle ÄÖÜ");
    for (int size : {16, 24, 32}) {
        SCOPED_TRACE(size);
        const QByteArray key = Bytes(size, size + 1), iv = Bytes(16, 7), id = Bytes(18, 8);
        FreshCrypto c;
        c.SetKeyAndIV(KeyText(key, iv));
        const QByteArray docIV = XorIV(id, iv);

        // ours -> openssl
        const QString cipherFile = dir + QStringLiteral("/c%1.bin").arg(size);
        // openssl enc reads raw bytes here, so the Base64 layer has to come off first.
        WriteFile(cipherFile, QByteArray::fromBase64(c.EncryptToBase64(text, id).toLatin1()));
        const QString clearFile = cipherFile + QStringLiteral(".clear");
        int rc = -1;
        // With -K and -iv openssl takes key and vector as they are, in hex: it derives nothing
        // from a password and expects no salt header. Its default padding is the same as ours.
        TestSupport::Run(QStringLiteral("openssl"), {QStringLiteral("enc"), QStringLiteral("-d"), AesName(key),
                         QStringLiteral("-K"), Hex(key), QStringLiteral("-iv"), Hex(docIV), QStringLiteral("-in"),
                         cipherFile, QStringLiteral("-out"), clearFile}, &rc);
        ASSERT_EQ(rc, 0);
        EXPECT_EQ(ReadFile(clearFile), text.toUtf8());

        // openssl -> ours
        const QString fromOpenSsl = dir + QStringLiteral("/o%1.bin").arg(size);
        // Without -in openssl reads the clear text from standard input, which Run fills with its
        // last argument.
        TestSupport::Run(QStringLiteral("openssl"), {QStringLiteral("enc"), QStringLiteral("-e"), AesName(key),
                         QStringLiteral("-K"), Hex(key), QStringLiteral("-iv"), Hex(docIV), QStringLiteral("-out"),
                         fromOpenSsl}, &rc, text.toUtf8());
        ASSERT_EQ(rc, 0);
        EXPECT_EQ(c.DecrytClearText(QString::fromLatin1(ReadFile(fromOpenSsl).toBase64()), id), text);
    }
}

TEST(SymmetricCrypto, FilesMatchOpenSslBothWays)
{
    const QString dir = TestSupport::NewTempDir();
    QByteArray clear;
    // The unsigned factor matters: 299999 * 7919 is about 2.38 billion, above the largest int but
    // within quint32.
    for (int i = 0; i < 300000; ++i) // > 1 MB: more than one piece through the cipher
        clear.append(char((quint32(i) * 7919u) >> 3));
    const QString clearFile = dir + QStringLiteral("/db.sdb");
    WriteFile(clearFile, clear);
    for (int size : {16, 32}) {
        SCOPED_TRACE(size);
        const QByteArray key = Bytes(size, 21), iv = Bytes(16, 22);
        FreshCrypto c;
        c.SetKeyAndIV(KeyText(key, iv));

        auto enc = c.EncryptFromFile(clearFile);
        ASSERT_TRUE(enc);
        EXPECT_EQ(enc->pos(), 0);
        const QByteArray cipher = enc->readAll();
        // 300000 is exactly 18750 blocks, so the padding adds a whole one and the result is 300016
        // bytes.
        EXPECT_EQ(cipher.size(), (clear.size() / 16 + 1) * 16);
        const QString ours = dir + QStringLiteral("/ours%1.edb").arg(size);
        WriteFile(ours, cipher);
        int rc = -1;
        // Files carry no document id, so openssl gets the stored vector unchanged, unlike in the
        // text test.
        TestSupport::Run(QStringLiteral("openssl"), {QStringLiteral("enc"), QStringLiteral("-d"), AesName(key),
                         QStringLiteral("-K"), Hex(key), QStringLiteral("-iv"), Hex(iv), QStringLiteral("-in"), ours,
                         QStringLiteral("-out"), ours + ".clear"}, &rc);
        ASSERT_EQ(rc, 0);
        // Comparing inside EXPECT_TRUE keeps a failure from printing both arrays in full.
        EXPECT_TRUE(ReadFile(ours + ".clear") == clear);

        const QString theirs = dir + QStringLiteral("/theirs%1.edb").arg(size);
        TestSupport::Run(QStringLiteral("openssl"), {QStringLiteral("enc"), QStringLiteral("-e"), AesName(key),
                         QStringLiteral("-K"), Hex(key), QStringLiteral("-iv"), Hex(iv), QStringLiteral("-in"),
                         clearFile, QStringLiteral("-out"), theirs}, &rc);
        ASSERT_EQ(rc, 0);
        const QString restored = dir + QStringLiteral("/restored%1.sdb").arg(size);
        c.DecrytFile(theirs, restored);
        EXPECT_TRUE(ReadFile(restored) == clear);

        QFile in(theirs);
        ASSERT_TRUE(in.open(QIODevice::ReadOnly));
        in.seek(100); // the whole stream counts, wherever it stands
        auto dec = c.DecrytClearStream(in);
        ASSERT_TRUE(dec);
        EXPECT_TRUE(dec->readAll() == clear);
    }
}

TEST(SymmetricCrypto, FailedFileDecryptionLeavesTheTargetAlone)
{
    const QString dir = TestSupport::NewTempDir();
    FreshCrypto c;
    c.SetKeyAndIV(KeyText(Bytes(32, 1), Bytes(16, 2)));
    FreshCrypto other;
    other.SetKeyAndIV(KeyText(Bytes(32, 3), Bytes(16, 2)));
    const QString clearFile = dir + QStringLiteral("/clear.sdb");
    WriteFile(clearFile, QByteArray(5000, 'q'));
    auto enc = c.EncryptFromFile(clearFile);
    ASSERT_TRUE(enc);
    const QString encFile = dir + QStringLiteral("/enc.edb");
    WriteFile(encFile, enc->readAll());
    const QString truncated = dir + QStringLiteral("/trunc.edb");
    // 4000 is exactly 250 blocks, so the length gives nothing away. The cut shows in the padding
    // alone: the last block left decrypts to sixteen "q" (0x71), which is no valid padding.
    WriteFile(truncated, ReadFile(encFile).left(4000));
    const QString empty = dir + QStringLiteral("/empty.edb");
    WriteFile(empty, QByteArray());

    // Wrong keys: one that breaks the padding, one whose padding holds by chance.
    QBuffer encrypted;
    encrypted.setData(ReadFile(encFile));
    encrypted.open(QIODevice::ReadOnly);
    auto decrypt = [&](const TSymmetricCrypto &k) { k.DecrytClearStream(encrypted); };
    // The stored vector is used as it is, since DecrytFile works without an id. The keys found
    // through the stream form therefore behave the same on the file.
    const QByteArray breaking = WrongKey(false, Bytes(16, 2), decrypt);
    const QByteArray holding = WrongKey(true, Bytes(16, 2), decrypt);
    ASSERT_FALSE(breaking.isEmpty());
    ASSERT_FALSE(holding.isEmpty());
    other.SetKeyAndIV(KeyText(breaking, Bytes(16, 2)));
    FreshCrypto lucky;
    lucky.SetKeyAndIV(KeyText(holding, Bytes(16, 2)));

    const QString target = dir + QStringLiteral("/target.sdb");
    // The cases refer to the crypto objects and do not copy them, so "wrong key" uses the key that
    // other holds by now.
    struct { const char *what; const TSymmetricCrypto &crypto; QString file; } cases[] = {
        {"wrong key", other, encFile},
        {"truncated", c, truncated},
        {"empty", c, empty},
        {"missing", c, dir + QStringLiteral("/none.edb")},
    };
    for (const auto &k : cases) {
        // Written anew for every case, so that damage done by one cannot hide in the next. The
        // padding stands in the last block, so the target may be replaced only once the whole
        // source has been decrypted.
        WriteFile(target, "bisherige Datenbank");
        EXPECT_THROW(k.crypto.DecrytFile(k.file, target), ECryptoError) << k.what;
        EXPECT_EQ(ReadFile(target), QByteArray("bisherige Datenbank")) << k.what;
    }
    // A wrong key whose padding holds cannot be told from the right one: the file is written,
    // and it is not the clear text.
    WriteFile(target, "bisherige Datenbank");
    // This call must not throw. The padding is the sole check on a file, and its contents have no
    // form to test as a text has with UTF-8.
    lucky.DecrytFile(encFile, target);
    EXPECT_NE(ReadFile(target), QByteArray(5000, 'q'));
    EXPECT_NE(ReadFile(target), QByteArray("bisherige Datenbank"));
}

TEST(SymmetricCrypto, EmptyStreamsAndFilesGiveNoStream)
{
    FreshCrypto c; // no key: the empty case is decided before the key is needed
    QBuffer empty;
    empty.open(QIODevice::ReadOnly);
    // nullptr means "nothing to do" and is no error, so callers have to test the result before
    // using it. DecrytFile differs: the test before this one expects an exception from it for an
    // empty file.
    EXPECT_EQ(c.EncryptClearStream(empty), nullptr);
    EXPECT_EQ(c.DecrytClearStream(empty), nullptr);
    const QString file = TestSupport::NewTempDir() + QStringLiteral("/leer.sdb");
    WriteFile(file, QByteArray());
    EXPECT_EQ(c.EncryptFromFile(file), nullptr);
    // A missing file raises, which keeps it apart from an existing empty one.
    EXPECT_THROW(c.EncryptFromFile(file + ".fehlt"), ECryptoError);
}

TEST(SymmetricCrypto, GeneratedKeysHaveTheAskedSizeAndDiffer)
{
    // Sizes are given in bits here but in bytes when a key is imported: 192 bits are 24 bytes.
    for (int bits : {128, 192, 256}) {
        FreshCrypto a, b;
        a.GenerateAESKeyAndIV(bits);
        b.GenerateAESKeyAndIV(bits);
        EXPECT_EQ(QByteArray::fromBase64(a.KeyAsBase64().toLatin1()).size(), bits / 8);
        EXPECT_EQ(QByteArray::fromBase64(a.IVAsBase64().toLatin1()).size(), 16);
        EXPECT_NE(a.KeyAndIV(), b.KeyAndIV());
        FreshCrypto c;
        c.SetKeyAndIV(a.KeyAndIV()); // what is stored as the sync key must load again
        // A second object that got nothing but the exported text must read what the first one
        // encrypted.
        EXPECT_EQ(c.DecrytClearText(a.EncryptToBase64(QStringLiteral("x"), Bytes(16, 1)), Bytes(16, 1)),
                  QStringLiteral("x"));
    }
    FreshCrypto d;
    // 64 is a multiple of 8 and 512 is larger than needed, yet both are refused: the AES sizes
    // alone count.
    for (int bits : {0, 64, 100, 512})
        EXPECT_THROW(d.GenerateAESKeyAndIV(bits), ECryptoError) << bits;
}

TEST(SymmetricCrypto, SingletonIsOneObjectAndReportsWhenCryptoIsUsed)
{
    TSymmetricCrypto &s = TSymmetricCrypto::GetSingleton();
    EXPECT_EQ(&s, &TSymmetricCrypto::GetSingleton());
    // The singleton lives as long as the process, so this key is still set for tests that run
    // later in it. The other tests use objects of their own and do not depend on it.
    s.SetKeyAndIV(KeyText(Bytes(32, 1), Bytes(16, 2)));
    EXPECT_TRUE(TSymmetricCrypto::IsCryptoUsed());
}

TEST(SymmetricCrypto, ThreadsEncryptAndDecryptAtTheSameTime)
{
    FreshCrypto c;
    // The key is set before the first thread starts. From then on the threads call just the const
    // methods for encrypting and decrypting on the one shared object.
    c.SetKeyAndIV(KeyText(Bytes(32, 1), Bytes(16, 2)));
    std::vector<std::thread> threads;
    // One counter for each thread, so counting needs no lock. The vector has its full size from
    // the start and is not moved while threads write to it.
    std::vector<int> failures(4, 0);
    for (int t = 0; t < 4; ++t) {
        // t is copied because the loop goes on changing it; c and failures are taken by reference
        // and outlive the threads, which are joined below.
        threads.emplace_back([&, t] {
            for (int i = 0; i < 300; ++i) {
                const QString text = QStringLiteral("Thread %1 Eintrag %2").arg(t).arg(i);
                const QByteArray id = Bytes(18, t * 1000 + i);
                // A state shared between calls would mix up texts or vectors and show as a wrong
                // result. An exception leaving a thread would end the whole process and not just
                // this test.
                if (c.DecrytClearText(c.EncryptToBase64(text, id), id) != text)
                    ++failures[t];
            }
        });
    }
    // Joining has to come before the counters are read, and a std::thread destroyed unjoined would
    // end the program.
    for (auto &th : threads)
        th.join();
    EXPECT_THAT(failures, ::testing::Each(0));
}
