/*
 * Checks the salted password hash of TUserAuthentication against two independent implementations,
 * Python's hashlib and the openssl command line, and then its rules for salts. In each test the
 * salt goes into the object first, set as Base64 text or freshly generated, and CalcHashWithSalt
 * then combines it with a password. Fixed salts keep the comparisons repeatable; randomness comes
 * in just where a new salt is generated. The comparison with the other implementations needs
 * python3, sh, openssl and base64 on the machine.
 */
#include "base/UserAuthentication.h"
#include "base/WinCrypto.h"

#include "tests/support/TestSupport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace {

// The order counts: line i of the Python output is compared with entry i. The last entry makes 200
// + 16 = 216 bytes with the salt, against a block of 128.
const QString Passwords[] = {
    QString(),                                 // the salt alone
    QStringLiteral("abc"),
    QStringLiteral("ABC"),
    QStringLiteral(" Passwort mit Leerzeichen "), // kept as typed, not trimmed
    QStringLiteral("Grüezi ü €"),              // two- and three-byte UTF-8
    QStringLiteral("😀 emoji"),                // four-byte UTF-8
    QString(200, QLatin1Char('x')),            // longer than one SHA-512 block
};

// Two seeds less than 256 apart differ in every byte. Many bytes lie above 0x7F, as byte 0 of
// Salt(3) does: 93 + 128 = 221, so a salt handled as text would show up.
QByteArray Salt(int seed)
{
    QByteArray s(16, '\0');
    for (int i = 0; i < 16; ++i)
        s[i] = char((seed * 31 + i * 17 + 0x80) & 0xFF);
    return s;
}

} // namespace

TEST(UserAuthentication, HashEqualsPythonHashlibAndOpenSsl)
{
    const QByteArray salt = Salt(3);
    TUserAuthentication auth;
    auth.SetEncodedSalt(QString::fromLatin1(salt.toBase64()));

    QJsonArray input;
    for (const QString &pw : Passwords)
        input.append(pw);
    // The password's UTF-8 bytes come first and the salt after them; the other order would give
    // different hashes.
    const QString script = QStringLiteral(
        "import sys, json, hashlib, base64\n"
        "salt = base64.b64decode(sys.argv[1])\n"
        "for pw in json.load(sys.stdin):\n"
        "    print(base64.b64encode(hashlib.new('sha512_224', pw.encode('utf-8') + salt).digest()).decode())\n");
    int rc = -1;
    // The count check below also needs output without its final newline: seven printed lines would
    // otherwise split into eight elements, the last one empty.
    const QStringList python = TestSupport::Run(QStringLiteral("python3"),
                                                {QStringLiteral("-c"), script, QString::fromLatin1(salt.toBase64())},
                                                &rc, QJsonDocument(input).toJson())
                                   .split(QLatin1Char('\n'));
    ASSERT_EQ(rc, 0);
    ASSERT_EQ(python.size(), int(std::size(Passwords)));

    for (int i = 0; i < int(std::size(Passwords)); ++i) {
        const QString ours = auth.CalcHashWithSalt(Passwords[i]);
        EXPECT_EQ(ours, python[i]) << i;
        // The shell is there for the pipe. Its exit code is that of base64, the last command, so a
        // failing openssl shows in the comparison of the hashes.
        const QString openssl = TestSupport::Run(QStringLiteral("sh"),
            {QStringLiteral("-c"), QStringLiteral("openssl dgst -sha512-224 -binary | base64")}, &rc,
            Passwords[i].toUtf8() + salt);
        ASSERT_EQ(rc, 0);
        EXPECT_EQ(ours, openssl) << i;
        // 28 bytes are nine groups of three and one byte over: ten groups of four characters.
        EXPECT_EQ(ours.size(), 40);
        EXPECT_TRUE(ours.endsWith(QLatin1String("=="))); // 28 bytes leave one byte in the last group
    }
}

TEST(UserAuthentication, SaltAndCaseChangeTheHashAndTheSameInputsRepeatIt)
{
    TUserAuthentication a, b;
    a.SetEncodedSalt(QString::fromLatin1(Salt(1).toBase64()));
    b.SetEncodedSalt(QString::fromLatin1(Salt(2).toBase64()));
    EXPECT_NE(a.CalcHashWithSalt(QStringLiteral("abc")), b.CalcHashWithSalt(QStringLiteral("abc")));
    EXPECT_NE(a.CalcHashWithSalt(QStringLiteral("abc")), a.CalcHashWithSalt(QStringLiteral("ABC")));
    EXPECT_NE(a.CalcHashWithSalt(QStringLiteral("abc")), a.CalcHashWithSalt(QStringLiteral("abc ")));
    TUserAuthentication again;
    again.SetEncodedSalt(a.EncodedSalt());
    EXPECT_EQ(again.CalcHashWithSalt(QStringLiteral("abc")), a.CalcHashWithSalt(QStringLiteral("abc")));
}

TEST(UserAuthentication, NewSaltIsSixteenRandomBytesAsTwentyFourCharacters)
{
    TUserAuthentication a, b;
    a.GenerateNewSalt();
    b.GenerateNewSalt();
    const QString salt = a.EncodedSalt();
    EXPECT_EQ(salt.size(), 24);
    EXPECT_TRUE(salt.endsWith(QLatin1String("==")));
    EXPECT_EQ(QByteArray::fromBase64(salt.toLatin1()).size(), 16);
    EXPECT_NE(salt, b.EncodedSalt());
    // The stored pair checks the same password again, as a login does.
    const QString hash = a.CalcHashWithSalt(QStringLiteral("Sommer2024"));
    TUserAuthentication login;
    login.SetEncodedSalt(salt);
    EXPECT_EQ(login.CalcHashWithSalt(QStringLiteral("Sommer2024")), hash);
    EXPECT_NE(login.CalcHashWithSalt(QStringLiteral("sommer2024")), hash);
}

TEST(UserAuthentication, DamagedSaltTextIsRefusedAndNoUnsaltedHashIsMade)
{
    TUserAuthentication fresh;
    EXPECT_THROW(fresh.CalcHashWithSalt(QStringLiteral("abc")), ECryptoError);

    TUserAuthentication a;
    a.SetEncodedSalt(QString::fromLatin1(Salt(5).toBase64()));
    const QString hash = a.CalcHashWithSalt(QStringLiteral("abc"));
    // Text length alone proves nothing: 17 bytes also encode to 24 characters, and the fourth
    // entry has 24 characters ending in "==" like a real salt. The decoded size and the alphabet
    // both count.
    const QString bad[] = {
        QString(),
        QString::fromLatin1(QByteArray(15, 'a').toBase64()),
        QString::fromLatin1(QByteArray(17, 'a').toBase64()),
        QStringLiteral("kein Base64 Text!!!!!!=="),
        QStringLiteral("n/a"),
    };
    for (const QString &b : bad) {
        EXPECT_THROW(a.SetEncodedSalt(b), ECryptoError) << b.toStdString();
        // A refused salt must leave the earlier one in force, so the hash stays as it was.
        EXPECT_EQ(a.CalcHashWithSalt(QStringLiteral("abc")), hash) << b.toStdString();
    }
}
