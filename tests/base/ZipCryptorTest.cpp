/*
 * Checks that encrypting a buffer in pieces gives the same bytes as encrypting it whole, and that
 * decrypting in pieces restores the clear text. The cryptor carries its keys from call to call, so
 * the order of the pieces matters and Init has to start each new run.
 */
#include "base/ZipCryptor.h"

#include <gtest/gtest.h>

namespace {
// 131 is odd, so the values run through all 256 bytes before they repeat: 7, 138, 13 and so on.
QByteArray Clear(int n)
{
    QByteArray b(n, '\0');
    for (int i = 0; i < n; ++i)
        b[i] = char((i * 131 + 7) & 0xFF);
    return b;
}
} // namespace

TEST(ZipCryptor, PiecesContinueFromTheKeyStateTheLastPieceLeft)
{
    const QByteArray clear = Clear(1000);
    TPKWAREZipCryptor whole;
    whole.Init(QStringLiteral("Passwort"), true);
    QByteArray once = clear;
    whole.Encrypt(once);
    EXPECT_NE(once, clear);

    for (int piece : {1, 7, 12, 500}) {
        TPKWAREZipCryptor c;
        c.Init(QStringLiteral("Passwort"), true);
        QByteArray pieces;
        for (int pos = 0; pos < clear.size(); pos += piece) {
            QByteArray part = clear.mid(pos, piece);
            QByteArray empty;
            c.Encrypt(empty); // an empty buffer neither changes nor advances anything
            EXPECT_TRUE(empty.isEmpty());
            c.Encrypt(part);
            pieces += part;
        }
        EXPECT_EQ(pieces, once) << piece;
    }

    TPKWAREZipCryptor d;
    d.Init(QStringLiteral("Passwort"), false);
    QByteArray back = once.left(300), rest = once.mid(300);
    d.Decrypt(back);
    d.Decrypt(rest);
    EXPECT_EQ(back + rest, clear);
}

TEST(ZipCryptor, InitResetsTheKeysAndThePasswordMatters)
{
    const QByteArray clear = Clear(64);
    // c is passed by reference, so the second call meets the keys the first one left behind.
    auto encrypt = [&](TPKWAREZipCryptor &c, const QString &pw) {
        c.Init(pw, true);
        QByteArray b = clear;
        c.Encrypt(b);
        return b;
    };
    TPKWAREZipCryptor c;
    const QByteArray a1 = encrypt(c, QStringLiteral("abc"));
    const QByteArray a2 = encrypt(c, QStringLiteral("abc")); // same object, fresh start
    EXPECT_EQ(a1, a2);
    EXPECT_NE(encrypt(c, QStringLiteral("abd")), a1);
    EXPECT_NE(encrypt(c, QStringLiteral("ABC")), a1);
}
