// Identifiers, time texts, URL encoding, path splitting, the e-mail and password checks and the
// typed value objects of the cloud client.
#include "cloud/client/FirebaseHelpers.h"

#include "tests/cloud/client/FirestoreTestUtil.h"
#include "tests/support/TestSupport.h"

#include <QTimeZone>
#include <gtest/gtest.h>

#include <set>

namespace {

QString Repeat(char c, int n) { return QString(n, QLatin1Char(c)); }

// ---------------------------------------------------------------- GUID <-> ID64

struct GuidCase {
    QUuid Guid;
    QString ID64;
};

// Base text for the single-bit vectors: 'A' stands for six zero bits, so the result holds nothing
// but the value of c at pos. pos must lie in 0 to 21, the indices of the 22 characters.
QString WithCharAt(int pos, char c)
{
    QString s = Repeat('A', 22);
    s[pos] = QLatin1Char(c);
    return s;
}

TEST(ID64Guid, FixedVectors)
{
    // 128 bits at six per character fill 21 characters and leave two bits over, so the last
    // character can hold just 0 to 3, 'A' to 'D'. That is why all ones gives 21 times '-' (value
    // 63) and then 'D' (value 3). Some characters mix two GUID fields: 0x40000000 in the first
    // field and 0x1000 in the second both land in character 7, as 'Q' (16) and 'B' (1).
    const GuidCase cases[] = {
        {QUuid(), Repeat('A', 22)},
        {QUuid(0xFFFFFFFFu, 0xFFFF, 0xFFFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF), Repeat('-', 21) + "D"},
        // Single bits land where the layout table puts them.
        {QUuid(1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0), WithCharAt(0, 'B')},
        {QUuid(0x40000000u, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0), WithCharAt(7, 'Q')},
        {QUuid(0, 0x1000, 0, 0, 0, 0, 0, 0, 0, 0, 0), WithCharAt(7, 'B')},
        {QUuid(0, 0, 0x8000, 0, 0, 0, 0, 0, 0, 0, 0), WithCharAt(10, 'I')},
        {QUuid(0, 0, 0, 0x80, 0, 0, 0, 0, 0, 0, 0), WithCharAt(10, 'g')},
        {QUuid(0, 0, 0, 0, 0, 0, 0x40, 0, 0, 0, 0), WithCharAt(19, 'Q')},
        {QUuid(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xC0), WithCharAt(21, 'D')},
        {QUuid(0, 0, 0, 0, 0, 0, 0, 0, 0x3F, 0, 0), WithCharAt(16, '-')},
    };
    // Each row is checked in both directions, so an encoder and a decoder that share the same
    // wrong layout can't cancel each other out, as they could in a pure round trip.
    for (const GuidCase &c : cases) {
        EXPECT_EQ(TFirebaseHelpers::ConvertGUIDtoID64(c.Guid), c.ID64) << c.Guid.toString().toStdString();
        EXPECT_EQ(TFirebaseHelpers::ConvertID64toGUID(c.ID64), c.Guid) << c.ID64.toStdString();
    }
}

// The fixed vectors touch few bit positions; random values cover the rest of the layout. The size
// is asserted first because the decoder pads short text, so a cut-off result could otherwise pass
// whenever the lost tail was zero.
TEST(ID64Guid, RandomGuidsRoundTrip)
{
    for (int i = 0; i < 500; ++i) {
        const QUuid g = QUuid::createUuid();
        const QString id = TFirebaseHelpers::ConvertGUIDtoID64(g);
        ASSERT_EQ(id.size(), 22);
        ASSERT_EQ(TFirebaseHelpers::ConvertID64toGUID(id), g) << id.toStdString();
    }
}

TEST(ID64Guid, ShortTextIsPaddedAndBadCharacterRaises)
{
    // Padding goes on the right with the zero character: "B" is read like "B" followed by 21 times
    // 'A', which is the vector for GUID value 1 above.
    EXPECT_EQ(TFirebaseHelpers::ConvertID64toGUID(QStringLiteral("B")), QUuid(1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0));
    try {
        // '+' is a digit of standard Base64 but not of this alphabet, which has '_' and '-' for
        // the values 62 and 63. It must raise and not be skipped or read as zero.
        TFirebaseHelpers::ConvertID64toGUID(QStringLiteral("AAAA+AAAAAAAAAAAAAAAAA"));
        FAIL() << "no exception";
    } catch (const EID64 &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Invalid ID64 character: +"));
    }
}

// ---------------------------------------------------------------- CreateAutoID

TEST(AutoID, KindsHaveTheirLengthAndAlphabet)
{
    // Used purely as a set of permitted characters, so one string serves the four kinds although
    // push identifiers give these characters other values ('-' is zero there, 63 here).
    const QString id64 = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_-");
    struct Kind {
        TFirebaseHelpers::TIDKind K;
        // Expected number of characters. The push kinds spend eight on the time and the rest on
        // the random pattern: 8 + 12 = 20 for PUSHID and 8 + 16 = 24 for FSPUSHID. FBID has the 22
        // of an encoded GUID.
        int Length;
    } kinds[] = {{TFirebaseHelpers::FBID, 22}, {TFirebaseHelpers::PUSHID, 20},
                 {TFirebaseHelpers::FSID, 20}, {TFirebaseHelpers::FSPUSHID, 24}};
    for (const Kind &k : kinds) {
        // A set drops duplicates, so a final size equal to the 200 rounds proves that no
        // identifier came twice.
        std::set<QString> seen;
        for (int i = 0; i < 200; ++i) {
            const QString id = TFirebaseHelpers::CreateAutoID(k.K);
            ASSERT_EQ(id.size(), k.Length) << id.toStdString();
            for (QChar c : id)
                ASSERT_TRUE(id64.contains(c)) << id.toStdString();
            seen.insert(id);
            // An FBID is an encoded GUID, whose last character carries two bits, hence one of four
            // letters. The other kinds have no such limit.
            if (k.K == TFirebaseHelpers::FBID) {
                ASSERT_TRUE(QStringLiteral("ABCD").contains(id.back())) << id.toStdString();
            }
        }
        EXPECT_EQ(seen.size(), 200u) << "identifiers repeat for kind " << k.K;
    }
}

TEST(AutoID, FBIDIsAVersion4Guid)
{
    // Decoding back to a GUID shows that the version and variant bits sit where QUuid looks for
    // them; 22 plain random characters would fail here in most runs.
    const QUuid g = TFirebaseHelpers::ConvertID64toGUID(TFirebaseHelpers::CreateAutoID(TFirebaseHelpers::FBID));
    EXPECT_EQ(g.version(), QUuid::Random);
    EXPECT_EQ(g.variant(), QUuid::DCE);
}

TEST(AutoID, FreshPushIdsCarryTheCurrentUtcTime)
{
    // The clock is read before and after both identifiers are made, and the decoded times must lie
    // between the two readings. The bounds are inclusive because everything may happen within one
    // millisecond.
    const qint64 before = QDateTime::currentMSecsSinceEpoch();
    const QString push = TFirebaseHelpers::CreateAutoID(TFirebaseHelpers::PUSHID);
    const QString fspush = TFirebaseHelpers::CreateAutoID(TFirebaseHelpers::FSPUSHID);
    const qint64 after = QDateTime::currentMSecsSinceEpoch();
    // Each format needs its own decoder: the eight time characters have the same meaning by
    // position but are written in different alphabets.
    for (const QDateTime &t : {TFirebaseHelpers::DecodeTimeStampFromPUSHID(push),
                               TFirebaseHelpers::DecodeTimeStampFromBase64(fspush)}) {
        // Checked on its own because comparing milliseconds since the epoch says nothing about the
        // zone in which the value is expressed.
        EXPECT_EQ(t.timeSpec(), Qt::UTC);
        EXPECT_GE(t.toMSecsSinceEpoch(), before);
        EXPECT_LE(t.toMSecsSinceEpoch(), after);
    }
}

// ---------------------------------------------------------------- push identifiers

TEST(PushID, EpochAndKnownPattern)
{
    const QDateTime epoch = QDateTime::fromMSecsSinceEpoch(0, Qt::UTC);
    QByteArray pattern;
    // The bytes 0 to 11 walk through the start of the push alphabet: 0 is '-', 1 to 10 are '0' to
    // '9' and 11 is 'A'. With eight '-' for time zero in front, the expected text shows nine '-'
    // in a row.
    for (int i = 0; i < 12; ++i)
        pattern.append(char(i));
    EXPECT_EQ(TFirebaseHelpers::ConvertTimeStampAndRandomPatternToPUSHID(epoch, QByteArray(12, '\0')), Repeat('-', 20));
    EXPECT_EQ(TFirebaseHelpers::ConvertTimeStampAndRandomPatternToPUSHID(epoch, pattern),
              QStringLiteral("---------0123456789A"));
    // Only the low six bits of a pattern byte count.
    EXPECT_EQ(TFirebaseHelpers::ConvertTimeStampAndRandomPatternToPUSHID(epoch, QByteArray(12, char(0xC1))),
              Repeat('-', 8) + Repeat('0', 12));
    // The same zero time and zero pattern in the ID64 alphabet, where zero is 'A': eight time
    // characters plus one for each of the 16 pattern bytes.
    EXPECT_EQ(TFirebaseHelpers::ConvertTimeStampAndRandomPatternToID64(epoch, QByteArray(16, '\0')), Repeat('A', 24));
}

TEST(PushID, TimePartIsMostSignificantFirst)
{
    // 64 ms is one step of the second-last time character; 1 ms of the last.
    const QDateTime t = QDateTime::fromMSecsSinceEpoch(64 + 1, Qt::UTC);
    // 65 ms is 1 * 64 + 1, so the last two of the eight time characters both have the value 1,
    // written '0' in the push alphabet.
    EXPECT_EQ(TFirebaseHelpers::ConvertTimeStampAndRandomPatternToPUSHID(t, QByteArray(12, '\0')).left(8),
              QStringLiteral("------00"));
    // Same digits in the ID64 alphabet, where 1 is 'B'. A pattern of 12 bytes is accepted here
    // too; 11 bytes are refused, as the test of bad input shows.
    EXPECT_EQ(TFirebaseHelpers::ConvertTimeStampAndRandomPatternToID64(t, QByteArray(12, '\0')).left(8),
              QStringLiteral("AAAAAABB"));
}

TEST(PushID, LaterTimesSortAfterEarlierOnes)
{
    // The earlier time gets the largest random part (0x3F is 63, the top six-bit value) and the
    // later one the smallest. The order can then come from the time characters alone, and it holds
    // because the push alphabet rises in character code.
    const QDateTime t = QDateTime(QDate(2025, 3, 30), QTime(1, 59, 59, 999), Qt::UTC);
    const QString early = TFirebaseHelpers::ConvertTimeStampAndRandomPatternToPUSHID(t, QByteArray(12, char(0x3F)));
    const QString late =
        TFirebaseHelpers::ConvertTimeStampAndRandomPatternToPUSHID(t.addMSecs(1000), QByteArray(12, '\0'));
    EXPECT_LT(early, late);
}

TEST(PushID, RoundTripKeepsTheMillisecondAndZone)
{
    // 789 ms makes a loss of the sub-second part visible. The Zurich value names the same instant
    // on another wall clock, so both inputs must decode to the same UTC time.
    const QDateTime utc(QDate(2024, 7, 1), QTime(12, 30, 15, 789), Qt::UTC);
    const QDateTime zurich = utc.toTimeZone(QTimeZone("Europe/Zurich"));
    const QByteArray pattern(16, char(7));
    for (const QDateTime &in : {utc, zurich}) {
        // The push form takes the first 12 bytes. The ID64 form gets all 16, since its decoder
        // insists on the 24 characters that they produce.
        const QString push = TFirebaseHelpers::ConvertTimeStampAndRandomPatternToPUSHID(in, pattern.left(12));
        const QString fs = TFirebaseHelpers::ConvertTimeStampAndRandomPatternToID64(in, pattern);
        EXPECT_EQ(TFirebaseHelpers::DecodeTimeStampFromPUSHID(push), utc);
        EXPECT_EQ(TFirebaseHelpers::DecodeTimeStampFromBase64(fs), utc);
        // The optional flag changes how the result is expressed, not the instant: the time spec
        // becomes local, and converting back to UTC on the next line must give the original.
        EXPECT_EQ(TFirebaseHelpers::DecodeTimeStampFromBase64(fs, true).timeSpec(), Qt::LocalTime);
        EXPECT_EQ(TFirebaseHelpers::DecodeTimeStampFromBase64(fs, true).toUTC(), utc);
    }
}

TEST(PushID, BadOutsideTextRaisesEID64)
{
    // Wrapping each call in a function lets decoders and encoders with different arguments share
    // one try block and one check of the message.
    struct Bad {
        std::function<void()> Call;
        QString Message;
    } cases[] = {
        {[] { TFirebaseHelpers::DecodeTimeStampFromPUSHID(Repeat('-', 19)); }, "Invalid PUSHID length"},
        {[] { TFirebaseHelpers::DecodeTimeStampFromPUSHID(Repeat('-', 21)); }, "Invalid PUSHID length"},
        {[] { TFirebaseHelpers::DecodeTimeStampFromBase64(Repeat('A', 20)); }, "Invalid PUSHID length"},
        {[] { TFirebaseHelpers::DecodeTimeStampFromPUSHID(QStringLiteral("---+") + Repeat('-', 16)); },
         "Invalid PushID character: +"},
        {[] { TFirebaseHelpers::DecodeTimeStampFromBase64(QStringLiteral("AAA.") + Repeat('A', 20)); },
         "Invalid ID64 character: ."},
        {[] {
             // The time plays no part in the outcome; 11 bytes are one short of the 12 that the
             // random part needs at least.
             TFirebaseHelpers::ConvertTimeStampAndRandomPatternToPUSHID(QDateTime::currentDateTimeUtc(),
                                                                        QByteArray(11, 'x'));
         },
         "Too short random pattern"},
        {[] {
             TFirebaseHelpers::ConvertTimeStampAndRandomPatternToID64(QDateTime::currentDateTimeUtc(),
                                                                      QByteArray(11, 'x'));
         },
         "Too short random pattern"},
    };
    for (const Bad &b : cases) {
        try {
            b.Call();
            // ADD_FAILURE notes the miss and lets the loop go on, where FAIL would leave the test
            // and hide the remaining rows. An exception of another type is not caught here and
            // fails the test through the framework.
            ADD_FAILURE() << "no exception, expected " << b.Message.toStdString();
        } catch (const EID64 &e) {
            EXPECT_EQ(e.Message(), b.Message);
        }
    }
}

// ---------------------------------------------------------------- bytes <-> ID64

TEST(ID64Bytes, KnownVectors)
{
    // The encoder writes no '=' padding: one byte gives two characters, two bytes give three,
    // three bytes give four. "\xFB\xFF" splits into 111110, 111111 and 1111 filled up with 00,
    // that is 62, 63 and 60, or "_-8". The single zero byte is built by count, because a literal
    // would end at the zero.
    struct Case {
        QByteArray Bytes;
        QString Text;
    } cases[] = {
        {QByteArray(1, '\0'), "AA"},
        {QByteArray("Man"), "TWFu"},
        {QByteArray("Ma"), "TWE"},
        {QByteArray("M"), "TQ"},
        {QByteArray("\xFB\xFF", 2), "_-8"},
        {QByteArray("\xFF\xFF\xFF", 3), "----"},
        {QByteArray(), ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(TFirebaseHelpers::EncodeBytesToID64(c.Bytes), c.Text);
}

TEST(ID64Bytes, DecoderSizesAndContent)
{
    EXPECT_EQ(TFirebaseHelpers::DecodeID64ToBytes(QStringLiteral("AA")), QByteArray(2, '\0'));
    EXPECT_EQ(TFirebaseHelpers::DecodeID64ToBytes(QStringLiteral("TWFu")), QByteArray("Man"));
    // 24 characters of six bits are exactly 18 bytes, so no bits are left over and encoding the
    // bytes again must reproduce the identifier.
    const QString docId = TFirebaseHelpers::CreateAutoID(TFirebaseHelpers::FSPUSHID);
    const QByteArray bytes = TFirebaseHelpers::DecodeID64ToBytes(docId);
    ASSERT_EQ(bytes.size(), 18);
    EXPECT_EQ(TFirebaseHelpers::EncodeBytesToID64(bytes), docId);
    // Whole groups of three round-trip exactly; a final single byte gains a zero byte.
    const QByteArray random = QByteArray::fromHex("00ff10fe7f8081c3d2e5");
    // Nine bytes become 12 characters and come back unchanged. The full ten bytes on the next line
    // become 14 characters, whose last two decode to the tenth byte and an extra zero.
    EXPECT_EQ(TFirebaseHelpers::DecodeID64ToBytes(TFirebaseHelpers::EncodeBytesToID64(random.left(9))), random.left(9));
    EXPECT_EQ(TFirebaseHelpers::DecodeID64ToBytes(TFirebaseHelpers::EncodeBytesToID64(random)), random + '\0');
    try {
        TFirebaseHelpers::DecodeID64ToBytes(QStringLiteral("AB!C"));
        FAIL() << "no exception";
    } catch (const EID64 &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Invalid ID64 character: !"));
    }
}

// ---------------------------------------------------------------- time

TEST(TimeTexts, RFC3339IsUtcWithMilliseconds)
{
    // Zurich is two hours ahead of UTC in summer, so 14:30 becomes 12:30. The fraction is written
    // even when it is zero.
    const QDateTime summer(QDate(2024, 7, 1), QTime(14, 30, 0), QTimeZone("Europe/Zurich"));
    EXPECT_EQ(TFirebaseHelpers::CodeRFC3339DateTime(summer), QStringLiteral("2024-07-01T12:30:00.000Z"));
    // In winter the offset is one hour, and five past midnight falls on the previous day in UTC.
    // The 7 ms must be padded to ".007"; ".7" would mean 700 ms.
    const QDateTime winter(QDate(2024, 1, 2), QTime(0, 5, 6, 7), QTimeZone("Europe/Zurich"));
    EXPECT_EQ(TFirebaseHelpers::CodeRFC3339DateTime(winter), QStringLiteral("2024-01-01T23:05:06.007Z"));
}

// Both changes of the year in Central Europe: the hour that the spring change skips names no
// instant and is read with the offset before the change; the hour the autumn change repeats
// counts as its first passing. No local time is ever written as if it were UTC.
TEST(TimeTexts, LocalTimesAroundTheChangesOfTheYear)
{
    // The rows expect Berlin offsets for Qt::LocalTime values as well, so the guard has to stand
    // before the first of them is built. Being a named local, it lives until the test ends.
    TZoneGuard berlin("Europe/Berlin");
    struct Case {
        const char *name;
        QDate date;
        QTime time;
        const char *utc;
    };
    // In the skipped hour the winter offset of one hour applies: 02:30 becomes 01:30 UTC, and
    // 02:00 and 03:00 name the same instant. In autumn 02:30 is read with the summer offset of two
    // hours, giving 00:30 UTC, while 03:00 already has the winter offset and gives 02:00 UTC.
    const Case cases[] = {
        {"last moment of winter time", QDate(2024, 3, 31), QTime(1, 59, 59, 999), "2024-03-31T00:59:59.999Z"},
        {"start of the skipped hour", QDate(2024, 3, 31), QTime(2, 0), "2024-03-31T01:00:00.000Z"},
        {"inside the skipped hour", QDate(2024, 3, 31), QTime(2, 30), "2024-03-31T01:30:00.000Z"},
        {"end of the skipped hour", QDate(2024, 3, 31), QTime(2, 59, 59, 999), "2024-03-31T01:59:59.999Z"},
        {"first moment of summer time", QDate(2024, 3, 31), QTime(3, 0), "2024-03-31T01:00:00.000Z"},
        {"skipped hour of another year", QDate(2025, 3, 30), QTime(2, 15, 7, 8), "2025-03-30T01:15:07.008Z"},
        {"before the repeated hour", QDate(2024, 10, 27), QTime(1, 59), "2024-10-26T23:59:00.000Z"},
        {"inside the repeated hour", QDate(2024, 10, 27), QTime(2, 30), "2024-10-27T00:30:00.000Z"},
        {"after the repeated hour", QDate(2024, 10, 27), QTime(3, 0), "2024-10-27T02:00:00.000Z"},
    };
    // The random part has no influence on the decoded time, so zeros will do.
    const QByteArray pattern(16, '\0');
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QDateTime expected = QDateTime::fromString(QLatin1String(c.utc), Qt::ISODateWithMs);
        // Guards the table itself: a mistyped text would give an invalid expected value, and the
        // comparisons below would then mean nothing.
        ASSERT_TRUE(expected.isValid());
        const QDateTime local(c.date, c.time, Qt::LocalTime);
        const QDateTime zoned(c.date, c.time, QTimeZone("Europe/Berlin"));
        // Local time and an explicit time zone are separate cases inside QDateTime and may treat a
        // skipped or repeated hour differently, so the same wall-clock time is sent through both.
        for (const QDateTime &in : {local, zoned}) {
            EXPECT_EQ(TFirebaseHelpers::CodeRFC3339DateTime(in), QLatin1String(c.utc));
            EXPECT_EQ(TFirebaseHelpers::ConvertToUTCDateTime(in), expected);
            // The extra parentheses are needed because the preprocessor would otherwise take the
            // comma inside the braces as a separator of macro arguments.
            EXPECT_EQ(TFirestoreValue::SetTimeStamp(in), (TJSON{{"timestampValue", c.utc}}));
            // The identifiers carry the same instant (to the millisecond).
            const QString id = TFirebaseHelpers::ConvertTimeStampAndRandomPatternToID64(in, pattern);
            EXPECT_EQ(TFirebaseHelpers::DecodeTimeStampFromBase64(id), expected);
            const QString push = TFirebaseHelpers::ConvertTimeStampAndRandomPatternToPUSHID(in, pattern.left(12));
            EXPECT_EQ(TFirebaseHelpers::DecodeTimeStampFromPUSHID(push), expected);
        }
    }
}

TEST(TimeTexts, RFC3339Decoding)
{
    // Digits beyond the millisecond are cut off: .123456789 is read as 123 ms. An offset is
    // subtracted to reach UTC, so 10:11:12.5 at +02:00 is 08:11:12.500, and 00:30 at -01:30 is
    // 02:00. Unreadable or empty text yields an invalid QDateTime, with no exception.
    struct Case {
        QString Text;
        QDateTime Utc;
    } cases[] = {
        {"2024-03-05T10:11:12.123456789Z", QDateTime(QDate(2024, 3, 5), QTime(10, 11, 12, 123), Qt::UTC)},
        {"2024-03-05T10:11:12Z", QDateTime(QDate(2024, 3, 5), QTime(10, 11, 12), Qt::UTC)},
        {"2024-03-05T10:11:12.5+02:00", QDateTime(QDate(2024, 3, 5), QTime(8, 11, 12, 500), Qt::UTC)},
        {"2024-03-05T00:30:00-01:30", QDateTime(QDate(2024, 3, 5), QTime(2, 0), Qt::UTC)},
        {"not a time", QDateTime()},
        {"", QDateTime()},
    };
    for (const Case &c : cases) {
        const QDateTime got = TFirebaseHelpers::DecodeRFC3339DateTime(c.Text);
        EXPECT_EQ(got.isValid(), c.Utc.isValid()) << c.Text.toStdString();
        // The value and zone checks are skipped for the rows that expect an invalid result, where
        // validity is the whole statement.
        if (c.Utc.isValid()) {
            EXPECT_EQ(got, c.Utc) << c.Text.toStdString();
            EXPECT_EQ(got.timeSpec(), Qt::UTC);
        }
    }
    // The last millisecond before European clocks go back, a place where a detour through local
    // time could shift the result by an hour.
    const QDateTime t(QDate(2023, 10, 29), QTime(0, 59, 59, 999), Qt::UTC);
    EXPECT_EQ(TFirebaseHelpers::DecodeRFC3339DateTime(TFirebaseHelpers::CodeRFC3339DateTime(t)), t);
}

TEST(TimeTexts, HttpDateAndMillisecondStamps)
{
    const QDateTime expected(QDate(1994, 11, 6), QTime(8, 49, 37), Qt::UTC);
    EXPECT_EQ(TFirebaseHelpers::ConvertRFC5322ToUTCDateTime(QStringLiteral("Sun, 06 Nov 1994 08:49:37 GMT")), expected);
    // 09:49:37 at +0100 is the same instant as 08:49:37 GMT, so a numeric offset has to be
    // applied, not just skipped.
    EXPECT_EQ(TFirebaseHelpers::ConvertRFC5322ToUTCDateTime(QStringLiteral("Sun, 06 Nov 1994 09:49:37 +0100")), expected);
    EXPECT_EQ(TFirebaseHelpers::ConvertRFC5322ToLocalDateTime(QStringLiteral("Sun, 06 Nov 1994 08:49:37 GMT")).toUTC(),
              expected);
    EXPECT_FALSE(TFirebaseHelpers::ConvertRFC5322ToUTCDateTime(QStringLiteral("yesterday")).isValid());

    // The stamp is in milliseconds but the result has whole seconds: the 999 ms are dropped, not
    // rounded up to the next second.
    EXPECT_EQ(TFirebaseHelpers::ConvertTimeStampToUTCDateTime(1700000000999),
              QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC));
    EXPECT_EQ(TFirebaseHelpers::ConvertTimeStampToUTCDateTime(0), QDateTime::fromSecsSinceEpoch(0, Qt::UTC));
    EXPECT_EQ(TFirebaseHelpers::ConvertTimeStampToLocalDateTime(1700000000999).toUTC(),
              QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC));
}

// ---------------------------------------------------------------- URLs and paths

TEST(UrlEncoding, FormEncodingOfQueryValues)
{
    // A space becomes '+', so a real plus must become %2B to stay distinguishable. Other
    // characters are encoded byte by byte from UTF-8, which turns the euro sign into three groups,
    // %E2%82%AC.
    struct Case {
        QString In;
        QString Out;
    } cases[] = {
        {"abcXYZ019", "abcXYZ019"},
        {"!$'()*-.@_", "!$'()*-.@_"},
        {"a b", "a+b"},
        {"a+b&c=d/e?f#g%h", "a%2Bb%26c%3Dd%2Fe%3Ff%23g%25h"},
        {QString::fromUtf8("Zürich €"), "Z%C3%BCrich+%E2%82%AC"},
        {"~:,;", "%7E%3A%2C%3B"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(TFirebaseHelpers::EncodeFormValue(c.In), c.Out) << c.In.toStdString();
}

TEST(UrlEncoding, QueryStrings)
{
    EXPECT_EQ(TFirebaseHelpers::EncodeQueryParams(TQueryParams()), QString());
    TQueryParams two;
    // A name maps to a list of values, and each value gets its own name=value pair, not one joined
    // list.
    two.insert(QStringLiteral("n"), {QStringLiteral("a"), QStringLiteral("b")});
    EXPECT_EQ(TFirebaseHelpers::EncodeQueryParams(two), QStringLiteral("?n=a&n=b"));
    TQueryParams q;
    q.insert(QStringLiteral("key"), {QStringLiteral("k 1")});
    q.insert(QStringLiteral("mask.fieldPaths"), {QStringLiteral("x&y")});
    EXPECT_EQ(TFirebaseHelpers::EncodeQueryParams(q), QStringLiteral("?key=k+1&mask.fieldPaths=x%26y"));
    // The token is expected in encoded form and is copied as it stands; encoding it again would
    // turn T%2B into T%252B. It comes before the other parameters.
    EXPECT_EQ(TFirebaseHelpers::EncodeQueryParamsWithToken(q, QStringLiteral("T%2B")),
              QStringLiteral("?auth=T%2B&key=k+1&mask.fieldPaths=x%26y"));
    EXPECT_EQ(TFirebaseHelpers::EncodeQueryParamsWithToken(TQueryParams(), QStringLiteral("T")), QStringLiteral("?auth=T"));
    // Without a token there is no query at all, not an empty "?auth=". Unlike the call above,
    // EncodeToken encodes the token itself, so '+' becomes %2B on the next line.
    EXPECT_EQ(TFirebaseHelpers::EncodeToken(QString()), QString());
    EXPECT_EQ(TFirebaseHelpers::EncodeToken(QStringLiteral("a.b+c")), QStringLiteral("?auth=a.b%2Bc"));
}

TEST(UrlEncoding, ResourceSegments)
{
    // The rules for a path segment differ from those for form values: a space is %20 instead of
    // '+', and ':' and '~' stay as they are. A slash inside a segment becomes %2F so that it can't
    // split the segment in two.
    struct Case {
        QString In;
        QString Out;
    } cases[] = {
        {"accounts:signUp", "accounts:signUp"},
        {"(default)", "(default)"},
        {"reports/a b/PR1.hlpr", "reports%2Fa%20b%2FPR1.hlpr"},
        {"a+b", "a%2Bb"},
        {"\"#<>?\\^`{|}%", "%22%23%3C%3E%3F%5C%5E%60%7B%7C%7D%25"},
        {QString::fromUtf8("ä\t"), "%C3%A4%09"},
        {"-Abc_~!$&'()*,;=@", "-Abc_~!$&'()*,;=@"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(TFirebaseHelpers::EncodeResourceParam(c.In), c.Out) << c.In.toStdString();
    EXPECT_EQ(TFirebaseHelpers::EncodeResourceParams({}), QString());
    // Each segment is encoded by itself and preceded by '/', so the slash between segments stays
    // readable while the one inside "a/b" is escaped.
    EXPECT_EQ(TFirebaseHelpers::EncodeResourceParams({QStringLiteral("v1"), QStringLiteral("a/b")}),
              QStringLiteral("/v1/a%2Fb"));
    EXPECT_EQ(TFirebaseHelpers::AddParamToResParams({QStringLiteral("a")}, QStringLiteral("b")),
              QStringList({QStringLiteral("a"), QStringLiteral("b")}));
}

TEST(UrlEncoding, RedactRemovesSecretsFromTexts)
{
    // Puts the parameters in three surroundings: after '?' in a URL, in running text before a
    // space, and near the end before '&'.
    const QString text = QStringLiteral(
        "Error transferring http://127.0.0.1:9/identitytoolkit.googleapis.com/v1/accounts:signUp?key=SECRET&x=1 - "
        "server replied: Bad Request; retry auth=TOKEN1 and key=K2&y");
    const QString red = TFirebaseHelpers::RedactURL(text);
    // The names must go together with their values, so the leftover text doesn't even show which
    // parameter was there.
    for (const char *bad : {"key=", "auth=", "SECRET", "TOKEN1", "K2"})
        EXPECT_FALSE(red.contains(QLatin1String(bad))) << red.toStdString();
    // The part before the query has to survive, or the message would no longer tell which call
    // failed.
    EXPECT_TRUE(red.contains(QStringLiteral("http://127.0.0.1:9/identitytoolkit.googleapis.com/v1/accounts:signUp")));
}

TEST(Texts, CommaLists)
{
    // Empty entries are kept, which is why the list ends in a comma. The quoted form doubles a
    // quotation mark inside an entry, as CSV does.
    EXPECT_EQ(TFirebaseHelpers::ArrStrToCommaStr({"a", "b c", ""}), QStringLiteral("a,b c,"));
    EXPECT_EQ(TFirebaseHelpers::ArrStrToQuotedCommaStr({"a", "say \"hi\""}), QStringLiteral("\"a\",\"say \"\"hi\"\"\""));
    EXPECT_EQ(TFirebaseHelpers::ArrStrToCommaStr({}), QString());
}

TEST(Paths, SplittingAndJoining)
{
    using P = TFirestorePath;
    // A backslash separates like a slash. One leading delimiter is dropped, but a trailing one
    // leaves an empty last element; with "//x" the second slash likewise leaves an empty first
    // element.
    EXPECT_EQ(TFirebaseHelpers::FirestorePath(QStringLiteral("/licenses/-a\\syncs/")),
              QStringList({"licenses", "-a", "syncs", ""}));
    EXPECT_EQ(TFirebaseHelpers::FirestorePath(QStringLiteral("//x")), QStringList({"", "x"}));
    EXPECT_TRUE(P::ContainsPathDelim(QStringLiteral("a\\b")));
    EXPECT_FALSE(P::ContainsPathDelim(QStringLiteral("ab")));
    // One delimiter is removed at each end, not the whole run.
    EXPECT_EQ(P::TrimStartAndEndPathDelimiters(QStringLiteral("//a/b//")), QStringLiteral("/a/b/"));
    // Here the trailing delimiter is gone before the split, so the empty last element that
    // FirestorePath returns does not appear.
    EXPECT_EQ(P::ConvertToDocPath(QStringLiteral("/licenses/-a/syncs/X/")), QStringList({"licenses", "-a", "syncs", "X"}));
    EXPECT_EQ(P::ExtractLastCollection(QStringLiteral("/licenses/-a/syncs/")), QStringLiteral("syncs"));
    EXPECT_EQ(P::ExtractLastCollection(QStringLiteral("syncs")), QStringLiteral("syncs"));
    EXPECT_EQ(P::GetDocPath({"licenses", "-a"}), QStringLiteral("/licenses/-a"));
    EXPECT_EQ(P::GetDocPath({}), QString());
    // The last element is cut off and the parent document path remains; a lone collection has no
    // parent, hence the empty list.
    EXPECT_EQ(P::DocPathWithoutLastCollection(QStringLiteral("/licenses/-a/syncs")), QStringList({"licenses", "-a"}));
    EXPECT_TRUE(P::DocPathWithoutLastCollection(QStringLiteral("/syncs/")).isEmpty());
}

// ---------------------------------------------------------------- checks

TEST(Checks, EMailAddresses)
{
    // A domain needs at least two labels, and the rows refuse a label that begins with a digit or
    // ends in a hyphen. Before the '@', dots may not lead or follow one another, and a space needs
    // the quoted form. Letters outside ASCII are accepted on both sides.
    struct Case {
        QString Address;
        bool Valid;
    } cases[] = {
        {"a@b.c", true},
        {"a@b", false},
        {"a@1b.c", false},
        {"a@b.1c", false},
        {"a@b-.c", false},
        {"a@b.c-", false},
        {"a@b--x.c", true},
        {"first.last@example.com", true},
        {"\"john smith\"@example.com", true},
        {"\"a\\\"b\"@example.com", true},
        {"a!b@example.com", true},
        {"a@b.c!", true},
        {"a@b!c.de", false},
        {"a@b.c!!", false},
        {".a@b.c", false},
        {"a..b@b.c", false},
        {"a@@b.c", false},
        {"a b@b.c", false},
        {"@b.c", false},
        {"a@", false},
        {"", false},
        {"a@b.", false},
        {QString::fromUtf8("jörg@bücher.de"), true},
        {QString::fromUtf8("x@例え.テスト"), true},
    };
    for (const Case &c : cases)
        EXPECT_EQ(TFirebaseHelpers::IsEMailAdress(c.Address), c.Valid) << c.Address.toStdString();
}

TEST(Checks, PasswordPolicy)
{
    struct Case {
        QString Password;
        TPasswordPolicy Policy;
        // Both limits are inclusive: six characters pass a minimum of 6, and seven fail a maximum
        // of 6.
        int Min, Max;
        bool Ok;
    } cases[] = {
        {"abcde", {}, 6, 4096, false},
        {"abcdef", {}, 6, 4096, true},
        {"abcdefg", {}, 6, 6, false},
        {"abc+def", {RequireSpecialChar}, 6, 4096, false},
        {"abc-def", {RequireSpecialChar}, 6, 4096, false},
        {"abc=`ef", {RequireSpecialChar}, 6, 4096, false},
        {"abc#def", {RequireSpecialChar}, 6, 4096, true},
        {"abc\"def", {RequireSpecialChar}, 6, 4096, true},
        {"abcdef", {RequireUpperCase}, 6, 4096, false},
        {QString::fromUtf8("abcdeÄ"), {RequireUpperCase, RequireLowerCase}, 6, 4096, true},
        {"ABCDEF", {RequireLowerCase}, 6, 4096, false},
        {"abcde1", {RequireNumericChar, RequireLowerCase}, 6, 4096, true},
        {"Abcde1!", {RequireNumericChar, RequireLowerCase, RequireUpperCase, RequireSpecialChar}, 6, 4096, true},
        {QString::fromUtf8("Abcde1€"), {RequireSpecialChar}, 6, 4096, false},
    };
    // The special-character rows pin down a fixed set: '#', '"' and '!' count, while '+', '-',
    // '=', '`' and the euro sign do not. Letter case goes beyond ASCII, so 'Ä' satisfies the
    // upper-case rule.
    for (const Case &c : cases)
        EXPECT_EQ(TFirebaseHelpers::IsPasswordPolicyFulfilled(c.Password, c.Policy, c.Min, c.Max), c.Ok)
            << c.Password.toStdString();
}

TEST(Texts, LanguageTable)
{
    // The code is looked up without regard to case. An unknown code is returned with a question
    // mark added, so "qq" gives "qq?" and an empty code gives just "?".
    EXPECT_EQ(TFirebaseHelpers::GetLanguageInEnglishFromCode(QStringLiteral("DE")), QStringLiteral("German"));
    EXPECT_EQ(TFirebaseHelpers::GetLanguageInEnglishFromCode(QStringLiteral("gsw")), QStringLiteral("Alsatian"));
    EXPECT_EQ(TFirebaseHelpers::GetLanguageInEnglishFromCode(QStringLiteral("nb")),
              QString::fromUtf8("Norwegian (Bokmål)"));
    EXPECT_EQ(TFirebaseHelpers::GetLanguageInEnglishFromCode(QStringLiteral("zu")), QStringLiteral("isiZulu"));
    EXPECT_EQ(TFirebaseHelpers::GetLanguageInEnglishFromCode(QStringLiteral("qq")), QStringLiteral("qq?"));
    EXPECT_EQ(TFirebaseHelpers::GetLanguageInEnglishFromCode(QString()), QStringLiteral("?"));
}

// ---------------------------------------------------------------- value objects

TEST(Values, BuildersWriteTheRestForm)
{
    using V = TFirestoreValue;
    const QDateTime t(QDate(2024, 7, 1), QTime(14, 30, 0), QTimeZone("Europe/Zurich"));
    const TJSON map = V::SetMap({V::SetPair("n", V::SetInteger(5)), V::SetPair("s", V::SetString("ä\n"))});
    const TJSON arr = V::SetArray({V::SetDouble(1.5), V::SetTimeStamp(t)});
    EXPECT_EQ(JSONText(map), R"({"mapValue":{"fields":{"n":{"integerValue":5},"s":{"stringValue":"\u00e4\n"}}}})");
    EXPECT_EQ(JSONText(arr),
              R"({"arrayValue":{"values":[{"doubleValue":1.5},{"timestampValue":"2024-07-01T12:30:00.000Z"}]}})");
    TQueryParams q;
    // An empty token adds no entry, so a request for the first page carries no pageToken
    // parameter.
    V::AddPageToken(q, QString());
    EXPECT_TRUE(q.isEmpty());
    V::AddPageToken(q, QStringLiteral("tok"));
    EXPECT_EQ(q.value(QStringLiteral("pageToken")), QStringList{QStringLiteral("tok")});
}

TEST(Values, Readers)
{
    using V = TFirestoreValue;
    EXPECT_EQ(V::GetIntegerValue(TJSON::parse(R"({"integerValue":"42"})")), 42);
    // The value is -(2^53 + 1), which a double can't hold exactly; the test would fail if the text
    // passed through floating point.
    EXPECT_EQ(V::GetInt64Value(TJSON::parse(R"({"integerValue":"-9007199254740993"})")), Q_INT64_C(-9007199254740993));
    EXPECT_EQ(V::GetInt64Value(TJSON::parse(R"({"integerValue":17})")), 17);
    EXPECT_EQ(V::GetStringValue(TJSON::parse(R"({"stringValue":"x"})")), QStringLiteral("x"));
    EXPECT_DOUBLE_EQ(V::GetDoubleValue(TJSON::parse(R"({"doubleValue":2.25})")), 2.25);
    // The default is returned when the value has another type key, even though its content could
    // be read as the wanted type.
    EXPECT_EQ(V::GetStringValueDef(TJSON::parse(R"({"integerValue":"1"})"), "d"), QStringLiteral("d"));
    EXPECT_EQ(V::GetIntegerValueDef(TJSON::parse(R"({"stringValue":"1"})"), 9), 9);
    // Two kinds of failure stay apart: a JSON value of the wrong type raises the JSON library's
    // exception, and integer text with trailing characters raises EFirestoreDocument.
    EXPECT_THROW(V::GetStringValue(TJSON::parse(R"({"stringValue":1})")), nlohmann::json::exception);
    EXPECT_THROW(V::GetIntegerValue(TJSON::parse(R"({"integerValue":"12a"})")), EFirestoreDocument);
    const QDateTime ts = V::GetTimeStampValue(TJSON::parse(R"({"timestampValue":"2024-01-01T10:00:00.250Z"})"));
    EXPECT_EQ(ts, QDateTime(QDate(2024, 1, 1), QTime(10, 0, 0, 250), Qt::UTC));
    EXPECT_EQ(V::GetTimeStampValue(TJSON::parse(R"({"timestampValue":"2024-01-01T10:00:00Z"})"), tzLocalTime).timeSpec(),
              Qt::LocalTime);

    const TJSON map = TJSON::parse(R"({"mapValue":{"fields":{"Alpha":{"integerValue":"1"},"b":{"stringValue":"x"}}}})");
    EXPECT_EQ(V::GetMapSize(map), 2);
    // Field names are matched without regard to case. ASSERT is used because the next line
    // dereferences the optional, which is undefined when it is empty.
    ASSERT_TRUE(V::GetMapItem(map, QStringLiteral("ALPHA")).has_value());
    EXPECT_EQ(V::GetIntegerValue(*V::GetMapItem(map, QStringLiteral("alpha"))), 1);
    EXPECT_FALSE(V::GetMapItem(map, QStringLiteral("c")).has_value());
    // A map without "fields" counts as empty and is not an error.
    EXPECT_EQ(V::GetMapSize(TJSON::parse(R"({"mapValue":{}})")), 0);

    EXPECT_TRUE(V::GetArrayValues(TJSON::parse(R"({"arrayValue":{}})")).empty());
    // A value that isn't an array gives an empty list too, so callers can't tell it from an empty
    // array by the result.
    EXPECT_TRUE(V::GetArrayValues(TJSON::parse(R"({"stringValue":"x"})")).empty());
    EXPECT_EQ(V::GetArrayValues(TJSON::parse(R"({"arrayValue":{"values":[{"stringValue":"a"},{"integerValue":"2"}]}})"))
                  .size(),
              2u);
    // Every element must be an object with exactly one type-value pair; none and two are both
    // refused. The number in the message is the zero-based position, so the bare 3 after a good
    // first element is reported as [1].
    struct BadArray {
        const char *Json;
        QString Message;
    } bad[] = {
        {R"({"arrayValue":{"values":[{"stringValue":"a"},3]}})", "Arrayfield[1] does not contain a JSONObject"},
        {R"({"arrayValue":{"values":[{"stringValue":"a","integerValue":"1"}]}})",
         "Arrayfield[0] does not contain type-value pair"},
        {R"({"arrayValue":{"values":[{}]}})", "Arrayfield[0] does not contain type-value pair"},
    };
    for (const BadArray &b : bad) {
        try {
            V::GetArrayValues(TJSON::parse(b.Json));
            ADD_FAILURE() << "no exception for " << b.Json;
        } catch (const EFirestoreDocument &e) {
            EXPECT_EQ(e.Message(), b.Message);
        }
    }
}

} // namespace
