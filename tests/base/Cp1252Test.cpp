/*
 * Checks the conversion between QString and Windows-1252 bytes in both directions. The first test
 * takes all 256 byte values, compares each decoded character with the answer of a Python
 * interpreter and encodes it back, so it needs a python3 that can be started. The other two pass
 * whole strings to the encoders and look at the question marks and the returned count.
 */
#include "base/Cp1252.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

TEST(Cp1252, EveryAssignedByteDecodesLikePythonsCodec)
{
    // Python's cp1252 codec is the independent reference; it leaves the five unassigned
    // bytes undefined, which print as -1 here.
    const QString script = QStringLiteral(
        "out = []\n"
        "for b in range(256):\n"
        "    try: out.append(str(ord(bytes([b]).decode('cp1252'))))\n"
        "    except UnicodeDecodeError: out.append('-1')\n"
        "print(' '.join(out))\n");
    int rc = -1;
    const QStringList points = TestSupport::Run(QStringLiteral("python3"), {QStringLiteral("-c"), script}, &rc)
                                   .split(QLatin1Char(' '));
    ASSERT_EQ(rc, 0);
    // Stops the test before points[b] is indexed, since a failed script would leave a shorter
    // list.
    ASSERT_EQ(points.size(), 256);
    int undefined = 0;
    for (int b = 0; b < 256; ++b) {
        const QString decoded = Cp1252ToStr(QByteArray(1, char(b)));
        ASSERT_EQ(decoded.size(), 1);
        const int expected = points[b].toInt();
        if (expected < 0) {
            ++undefined;
            EXPECT_EQ(decoded[0].unicode(), b) << b; // Windows passes them through as C1 controls
        } else {
            EXPECT_EQ(decoded[0].unicode(), expected) << b;
        }
        // Holds for the unassigned bytes too: 0x81 becomes U+0081 and must come back as 0x81.
        EXPECT_EQ(StrToCp1252(decoded), QByteArray(1, char(b))) << b;
    }
    EXPECT_EQ(undefined, 5);
}

TEST(Cp1252, TextBecomesOneBytePerCharacterAndUnknownCharactersBecomeQuestionMarks)
{
    // The literal breaks off after \xfc because a hex escape swallows every hex digit that
    // follows, and the e of "ezi" is one.
    struct { QString text; QByteArray bytes; } cases[] = {
        {QStringLiteral("Grüezi"), QByteArray("Gr\xfc" "ezi")},
        {QStringLiteral("€ 5.–"), QByteArray("\x80 5.\x96")},
        {QStringLiteral("Œuvre „Zitat“"), QByteArray("\x8c" "uvre \x84Zitat\x93")},
        {QStringLiteral("Ω ≠ 😀"), QByteArray("? ? ?")}, // one mark per character, also beyond the BMP
        {QString(), QByteArray()},
    };
    for (const auto &c : cases)
        EXPECT_EQ(StrToCp1252(c.text), c.bytes) << c.text.toStdString();
}

TEST(Cp1252, AppendingCountsTheCharactersWithoutAByte)
{
    struct { QString text; QByteArray bytes; qsizetype unmapped; } cases[] = {
        {QStringLiteral("Grüezi €"), QByteArray("Gr\xfc" "ezi \x80"), 0},
        {QStringLiteral("Ω außerhalb 😀"), QByteArray("? au\xdf" "erhalb ?"), 2},
        {QString(QChar(0xD83D)) + QStringLiteral("x"), QByteArray("?x"), 1}, // a lone surrogate
        {QString(), QByteArray(), 0},
    };
    for (const auto &c : cases) {
        // The leading "<" shows that the function appends and keeps what the array already holds.
        QByteArray out("<");
        EXPECT_EQ(AppendCp1252(out, c.text), c.unmapped) << c.text.toStdString();
        EXPECT_EQ(out, "<" + c.bytes) << c.text.toStdString();
    }
    EXPECT_TRUE(IsCp1252Char(U'€'));
    EXPECT_FALSE(IsCp1252Char(U'Ω'));
    EXPECT_FALSE(IsCp1252Char(U'😀'));
    EXPECT_TRUE(IsCp1252Char(U'ÿ'));
}
