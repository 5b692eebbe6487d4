/*
 * Gathers the helpers the client classes share: identifiers, time conversion, URL encoding, checks
 * of user input, simple downloads, logging, cutting of Firestore paths, and the mapping between
 * C++ values and Firestore's typed JSON. Local times become UTC through ResolvedUTC, also when
 * they are written into identifiers or timestamp values. Identifiers that carry a time are built
 * by TimeAndPattern and read by DecodeTimePart, which must be given the same alphabet. Apart from
 * a flag that marks the application as ending, no changing state is kept between calls.
 */
#include "cloud/client/FirebaseHelpers.h"

#include "cloud/client/NetTransfer.h"
#include "cloud/client/Services.h"

#include "base/WinCrypto.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QIODevice>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QSysInfo>
#include <QThread>
#include <QTimeZone>

#include <atomic>
#include <cmath>
#include <cstring>

Q_LOGGING_CATEGORY(lcCloudClient, "horalog.cloud")

namespace {

// A character's position is its value, so the order is part of the identifier format. The last two
// stand the other way round than in the URL alphabet of RFC 4648 ('_' is 62, '-' is 63), so a
// standard base64url decoder misreads texts that contain them.
const char ID64Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_-";
// The characters ascend in ASCII order, so identifiers that begin with a time in this alphabet
// sort by time as plain strings. ID64Alphabet lacks this: its digits stand for the high values but
// sort before the letters.
const char PushAlphabet[] = "-0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ_abcdefghijklmnopqrstuvwxyz";

// Atomic because AppIsTerminated may read it on one thread while another sets it.
std::atomic<bool> gTerminating{false};

// Gives the position of the character, or -1 when it is not in the alphabet.
int AlphabetValue(const char *alphabet, QChar c)
{
    // Zero is refused first because strchr would find the string's terminator and give 64.
    // Characters above 127 are refused because the cut to char could turn them into valid ones:
    // U+0141 would become 'A'.
    const ushort u = c.unicode();
    if (u == 0 || u > 127)
        return -1;
    const char *p = std::strchr(alphabet, char(u));
    return p ? int(p - alphabet) : -1;
}

int ID64Value(QChar c)
{
    const int v = AlphabetValue(ID64Alphabet, c);
    if (v < 0)
        throw EID64(QStringLiteral("Invalid ID64 character: ") + c);
    return v;
}

// Local wall-clock times around a change of the clocks. A time inside the hour skipped when the
// clocks go forward (02:30 on the last Sunday of March in Central Europe) names no instant; Qt
// marks it invalid and would then take it as UTC. It is read with the offset in force before the
// change, as a clock that was not yet moved on would show it: 02:30 at +01:00 is 01:30 UTC. A
// time of the hour repeated when the clocks go back is read with the same offset, i.e. as its
// first passing. Any other time is converted as it stands.
QDateTime ResolvedUTC(const QDateTime &time)
{
    const Qt::TimeSpec kind = time.timeSpec();
    // UTC and fixed offsets know no change of the clocks, and an invalid date or time has no
    // wall-clock digits to work with; both are left to Qt.
    if ((kind != Qt::LocalTime && kind != Qt::TimeZone) || !time.date().isValid() || !time.time().isValid())
        return time.toUTC();
    const auto inZone = [&](const QDateTime &utc) {
        return kind == Qt::TimeZone ? utc.toTimeZone(time.timeZone()) : utc.toLocalTime();
    };
    // The same digits labelled as UTC, so that adding days and seconds is plain arithmetic
    // untouched by clock changes.
    const QDateTime wall(time.date(), time.time(), Qt::UTC);
    // The offsets in force a day before and a day after; they differ around a change.
    const int before = inZone(wall.addDays(-1)).offsetFromUtc();
    const int after = inZone(wall.addDays(1)).offsetFromUtc();
    // An offset is accepted when the instant it gives shows the same digits again in the zone. In
    // Central Europe the repeated 02:30 in autumn passes with +02:00, the earlier offset, as 00:30
    // UTC. The skipped 02:30 in spring fails twice: +01:00 gives 01:30 UTC, shown as 03:30, and
    // +02:00 gives 00:30 UTC, shown as 01:30. The order of the two offsets makes the first passing
    // win.
    for (const int offset : {before, after}) {
        const QDateTime utc = wall.addSecs(-offset);
        const QDateTime back = inZone(utc);
        if (back.date() == time.date() && back.time() == time.time())
            return utc;
    }
    // Reached when neither offset fits. A time Qt holds valid is converted by Qt; the skipped one
    // gets the offset from before the change.
    return time.isValid() ? time.toUTC() : wall.addSecs(-before);
}

// Writes the time as eight characters of six bits, then one character per pattern byte. Twelve
// pattern bytes make 20 characters and sixteen make 24, the lengths the two decoding methods
// insist on.
QString TimeAndPattern(const char *alphabet, const QDateTime &timestamp, const QByteArray &pattern)
{
    if (pattern.size() < 12)
        throw EID64("Too short random pattern");
    const QDateTime utc = ResolvedUTC(timestamp);
    if (!utc.isValid())
        throw EID64("Invalid time stamp for an identifier");
    qint64 ms = utc.toMSecsSinceEpoch();
    // Eight characters hold 48 bits; a negative or larger time would lose its upper part without
    // notice.
    if (ms < 0 || ms >= (qint64(1) << 48))
        throw EID64("Time stamp out of the identifier's range");
    QString result(8, QLatin1Char(' '));
    // Filled from the right, so the most significant digit comes first. 65 ms is 1 * 64 + 1, which
    // gives "------00" in PushAlphabet and "AAAAAABB" in ID64Alphabet.
    for (int i = 7; i >= 0; --i) {
        result[i] = QLatin1Char(alphabet[ms & 63]);
        ms >>= 6;
    }
    // Only the low six bits of a byte are used, so a pattern byte adds six bits of randomness, not
    // eight.
    for (char b : pattern)
        result += QLatin1Char(alphabet[uchar(b) & 63]);
    return result;
}

// Reads the first eight characters without looking at the length, so callers check it beforehand.
// The rest of the identifier is random and is not examined.
QDateTime DecodeTimePart(const char *alphabet, const QString &id, bool toLocal, const char *badChar)
{
    qint64 ms = 0;
    for (int i = 0; i < 8; ++i) {
        const int v = AlphabetValue(alphabet, id[i]);
        if (v < 0)
            throw EID64(QLatin1String(badChar) + id[i]);
        // Undoes the digit loop of TimeAndPattern: each character shifts the sum up by six bits,
        // which ends at 48 bits at most and cannot become negative.
        ms = (ms << 6) | v;
    }
    const QDateTime utc = QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC);
    return toLocal ? utc.toLocalTime() : utc;
}

// A version 4 GUID from the kernel's random source, in its registry text form for hashing.
QUuid NewGuid()
{
    QByteArray b = TWinCrypto::RandomBinary(16);
    // The upper half of byte 6 holds the version and the top two bits of byte 8 the variant:
    // random bytes of 0xFF become 0x4F and 0xBF. The other 122 bits stay random.
    b[6] = char((uchar(b[6]) & 0x0F) | 0x40);
    b[8] = char((uchar(b[8]) & 0x3F) | 0x80);
    return QUuid::fromRfc4122(b);
}

// Leaves out the digest's first byte and takes the next count bytes. MD5 has 16 bytes and SHA-1
// has 20, so the 12 and 16 asked for below fit; a count beyond the digest would give a shorter
// pattern.
QByteArray HashedPattern(QCryptographicHash::Algorithm algo, int count)
{
    const QByteArray text = NewGuid().toString(QUuid::WithBraces).toUpper().toUtf8();
    return QCryptographicHash::hash(text, algo).mid(1, count);
}

// Tells which bytes EncodeFormValue leaves as they are. The ranges are plain ASCII, so the bytes
// of a UTF-8 sequence match none of them and are escaped; '~' is missing from the list and becomes
// "%7E".
bool IsFormUnreserved(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
           std::strchr("!$'()*-.@_", c) != nullptr;
}

// Takes an unsigned byte so that the shift gives 0 to 15 for bytes above 127 too; 0xC3 becomes
// "%C3".
void AppendPercent(QString &out, uchar b)
{
    static const char hex[] = "0123456789ABCDEF";
    out += QLatin1Char('%');
    out += QLatin1Char(hex[b >> 4]);
    out += QLatin1Char(hex[b & 15]);
}

bool IsDelim(QChar c) { return c == QLatin1Char('/') || c == QLatin1Char('\\'); }

// Empty pieces are kept: "a//b" gives "a", "", "b", and an empty text gives one empty segment, not
// an empty list.
QStringList SplitAtDelims(const QString &s)
{
    static const QRegularExpression re(QStringLiteral("[/\\\\]"));
    return s.split(re);
}

struct TLanguage {
    const char *Code;
    const char *Name;
};

// Searched from the front, so entries need no sorting, and they are not fully sorted ("lo" stands
// before "ln"). The names are UTF-8, which matters for "Bokmål".
const TLanguage Languages[] = {
    {"af", "Afrikaans"},
    {"am", "Amharic"},
    {"ar", "Arabic"},
    {"arn", "Mapudungun"},
    {"as", "Assamese"},
    {"az", "Azeri"},
    {"ba", "Bashkir"},
    {"be", "Belarusian"},
    {"bg", "Bulgarian"},
    {"bn", "Bengali"},
    {"bo", "Tibetan"},
    {"br", "Breton"},
    {"bs", "Bosnian"},
    {"ca", "Catalan"},
    {"co", "Corsican"},
    {"cs", "Czech"},
    {"cy", "Welsh"},
    {"da", "Danish"},
    {"de", "German"},
    {"dsb", "Lower Sorbian"},
    {"dv", "Divehi"},
    {"el", "Greek"},
    {"en", "English"},
    {"es", "Spanish"},
    {"et", "Estonian"},
    {"eu", "Basque"},
    {"fa", "Persian"},
    {"fi", "Finnish"},
    {"fil", "Filipino"},
    {"fo", "Faroese"},
    {"fr", "French"},
    {"fy", "Frisian"},
    {"ga", "Irish"},
    {"gd", "Scottish Gaelic"},
    {"gl", "Galician"},
    {"gsw", "Alsatian"},
    {"gu", "Gujarati"},
    {"ha", "Hausa"},
    {"he", "Hebrew"},
    {"hi", "Hindi"},
    {"hr", "Croatian"},
    {"hsb", "Upper Sorbian"},
    {"hu", "Hungarian"},
    {"hy", "Armenian"},
    {"id", "Indonesian"},
    {"ig", "Igbo"},
    {"ii", "Yi"},
    {"is", "Icelandic"},
    {"it", "Italian"},
    {"iu", "Inuktitut"},
    {"ja", "Japanese"},
    {"ka", "Georgian"},
    {"kk", "Kazakh"},
    {"kl", "Greenlandic"},
    {"km", "Khmer"},
    {"kn", "Kannada"},
    {"ko", "Korean"},
    {"kok", "Konkani"},
    {"ky", "Kyrgyz"},
    {"la", "Latin"},
    {"lb", "Luxembourgish"},
    {"li", "Limburgan"},
    {"lo", "Lao"},
    {"ln", "Lingala"},
    {"lt", "Lithuanian"},
    {"lu", "Luba-Katanga"},
    {"lv", "Latvian"},
    {"mi", "Maori"},
    {"mk", "Macedonian"},
    {"ml", "Malayalam"},
    {"mn", "Mongolian"},
    {"moh", "Mohawk"},
    {"mr", "Marathi"},
    {"ms", "Malay"},
    {"mt", "Maltese"},
    {"my", "Burmese"},
    {"nb", "Norwegian (Bokmål)"},
    {"ne", "Nepali"},
    {"nl", "Dutch"},
    {"nn", "Norwegian (Nynorsk)"},
    {"no", "Norwegian"},
    {"nso", "Sesotho"},
    {"oc", "Occitan"},
    {"or", "Oriya"},
    {"pa", "Punjabi"},
    {"pl", "Polish"},
    {"prs", "Dari"},
    {"ps", "Pashto"},
    {"pt", "Portuguese"},
    {"quc", "K'iche"},
    {"quz", "Quechua"},
    {"rm", "Romansh"},
    {"ro", "Romanian"},
    {"ru", "Russian"},
    {"rw", "Kinyarwanda"},
    {"sa", "Sanskrit"},
    {"sah", "Yakut"},
    {"se", "Sami (Northern)"},
    {"si", "Sinhala"},
    {"sk", "Slovak"},
    {"sl", "Slovenian"},
    {"sma", "Sami (Southern)"},
    {"smj", "Sami (Lule)"},
    {"smn", "Sami (Inari)"},
    {"sms", "Sami (Skolt)"},
    {"sq", "Albanian"},
    {"sr", "Serbian"},
    {"sv", "Swedish"},
    {"sw", "Kiswahili"},
    {"syr", "Syriac"},
    {"ta", "Tamil"},
    {"te", "Telugu"},
    {"tg", "Tajik"},
    {"th", "Thai"},
    {"tk", "Turkmen"},
    {"tn", "Setswana"},
    {"tr", "Turkish"},
    {"tt", "Tatar"},
    {"tzm", "Tamazight"},
    {"ug", "Uyghur"},
    {"uk", "Ukrainian"},
    {"ur", "Urdu"},
    {"uz", "Uzbek"},
    {"vi", "Vietnamese"},
    {"wo", "Wolof"},
    {"xh", "isiXhosa"},
    {"yo", "Yoruba"},
    {"zh", "Chinese"},
    {"zu", "isiZulu"},
};

} // namespace

// ---------------------------------------------------------------- identifiers

QString TFirebaseHelpers::CreateAutoID(TIDKind IDKind)
{
    // The lengths differ by kind: FBID has 22 characters, FSID and PUSHID have 20, FSPUSHID has
    // 24. The two kinds with a time begin with it and can be decoded again.
    switch (IDKind) {
    case FBID:
        return ConvertGUIDtoID64(NewGuid());
    case FSID:
        // Cutting the last two characters drops eight bits, the top two of each of the GUID's last
        // four bytes. What ConvertID64toGUID makes of such an identifier is therefore not the
        // original GUID.
        return ConvertGUIDtoID64(NewGuid()).left(20);
    case PUSHID:
        return ConvertTimeStampAndRandomPatternToPUSHID(QDateTime::currentDateTimeUtc(),
                                                        HashedPattern(QCryptographicHash::Md5, 12));
    case FSPUSHID:
        return ConvertTimeStampAndRandomPatternToID64(QDateTime::currentDateTimeUtc(),
                                                      HashedPattern(QCryptographicHash::Sha1, 16));
    }
    throw EID64("Unknown identifier kind");
}

QString TFirebaseHelpers::ConvertGUIDtoID64(const QUuid &Guid)
{
    // The 128 bits go into 22 characters field by field, low bits first, and bits that do not fill
    // a character are collected in shared ones. This is not the base64 of the GUID's bytes, so
    // EncodeBytesToID64 gives a different text. With data1 = 0xC0000001 and data2 = 0, v[0] is 1
    // ('B') and v[7] is 3 << 4 = 48 ('w').
    const quint32 d1 = Guid.data1;
    const quint16 d2 = Guid.data2;
    const quint16 d3 = Guid.data3;
    const uchar *d4 = Guid.data4;
    int v[22];
    v[0] = d1 & 63;
    v[1] = (d1 >> 6) & 63;
    v[2] = (d1 >> 12) & 63;
    v[3] = (d1 >> 18) & 63;
    v[4] = (d1 >> 24) & 63;
    v[5] = d2 & 63;
    v[6] = (d2 >> 6) & 63;
    // The four top bits of d2 leave room for two more, which take bits 30 and 31 of d1. v[10]
    // joins d3 and the first byte of d4 in the same way.
    v[7] = ((d2 >> 12) & 15) | (((d1 >> 30) & 3) << 4);
    v[8] = d3 & 63;
    v[9] = (d3 >> 6) & 63;
    v[10] = ((d3 >> 12) & 15) | (((d4[0] >> 6) & 3) << 4);
    // The low six bits of each of the eight bytes; the upper two follow in v[10] and v[19] to
    // v[21].
    for (int i = 0; i < 8; ++i)
        v[11 + i] = d4[i] & 63;
    v[19] = ((d4[1] >> 6) & 3) | (((d4[2] >> 6) & 3) << 2) | (((d4[3] >> 6) & 3) << 4);
    v[20] = ((d4[4] >> 6) & 3) | (((d4[5] >> 6) & 3) << 2) | (((d4[6] >> 6) & 3) << 4);
    // Only two bits remain, so the last character is one of 'A' to 'D'.
    v[21] = (d4[7] >> 6) & 3;
    QString s;
    s.reserve(22);
    for (int x : v)
        s += QLatin1Char(ID64Alphabet[x]);
    return s;
}

QUuid TFirebaseHelpers::ConvertID64toGUID(const QString &ID)
{
    // Missing characters count as zero and those after the 22nd are ignored. A 20-character
    // identifier is thus accepted, and an empty one gives the null GUID; a character outside the
    // alphabet raises EID64.
    int v[22] = {0};
    const int n = qMin(22, int(ID.size()));
    for (int i = 0; i < n; ++i)
        v[i] = ID64Value(ID[i]);
    const quint32 d1 = quint32(v[0]) | (quint32(v[1]) << 6) | (quint32(v[2]) << 12) |
                       (quint32(v[3]) << 18) | (quint32(v[4]) << 24) | (quint32((v[7] >> 4) & 3) << 30);
    // Six, six and four bits fill the 16 exactly. The upper two bits of v[7] belong to d1 and are
    // masked away here.
    const quint16 d2 = quint16(v[5] | (v[6] << 6) | ((v[7] & 15) << 12));
    const quint16 d3 = quint16(v[8] | (v[9] << 6) | ((v[10] & 15) << 12));
    uchar d4[8];
    for (int i = 0; i < 8; ++i)
        d4[i] = uchar(v[11 + i] & 63);
    // Gives each byte its top two bits back, in the grouping the encoder used; any change there
    // has to be mirrored here.
    d4[0] |= uchar(((v[10] >> 4) & 3) << 6);
    d4[1] |= uchar((v[19] & 3) << 6);
    d4[2] |= uchar(((v[19] >> 2) & 3) << 6);
    d4[3] |= uchar(((v[19] >> 4) & 3) << 6);
    d4[4] |= uchar((v[20] & 3) << 6);
    d4[5] |= uchar(((v[20] >> 2) & 3) << 6);
    d4[6] |= uchar(((v[20] >> 4) & 3) << 6);
    d4[7] |= uchar((v[21] & 3) << 6);
    return QUuid(d1, d2, d3, d4[0], d4[1], d4[2], d4[3], d4[4], d4[5], d4[6], d4[7]);
}

QString TFirebaseHelpers::ConvertTimeStampAndRandomPatternToPUSHID(const QDateTime &timestamp,
                                                                   const QByteArray &RandomPattern)
{
    return TimeAndPattern(PushAlphabet, timestamp, RandomPattern);
}

QString TFirebaseHelpers::ConvertTimeStampAndRandomPatternToID64(const QDateTime &timestamp,
                                                                 const QByteArray &RandomPattern)
{
    return TimeAndPattern(ID64Alphabet, timestamp, RandomPattern);
}

QDateTime TFirebaseHelpers::DecodeTimeStampFromPUSHID(const QString &PUSHID, bool ConvertToLocalTime)
{
    // The length check also covers the first eight characters that DecodeTimePart reads unchecked.
    if (PUSHID.size() != 20)
        throw EID64("Invalid PUSHID length");
    return DecodeTimePart(PushAlphabet, PUSHID, ConvertToLocalTime, "Invalid PushID character: ");
}

QDateTime TFirebaseHelpers::DecodeTimeStampFromBase64(const QString &FSPUSHID, bool ConvertToLocalTime)
{
    // An identifier of the other kind is refused here by its length, 20 instead of 24; with the
    // wrong alphabet it could decode to a wrong time.
    if (FSPUSHID.size() != 24)
        throw EID64("Invalid PUSHID length");
    return DecodeTimePart(ID64Alphabet, FSPUSHID, ConvertToLocalTime, "Invalid ID64 character: ");
}

QString TFirebaseHelpers::EncodeBytesToID64(const QByteArray &Bytes)
{
    QString s;
    // The length without padding characters, rounded up: 1, 2 and 3 bytes give 2, 3 and 4
    // characters.
    s.reserve((Bytes.size() * 4 + 2) / 3);
    int i = 0;
    const int n = Bytes.size();
    for (; i + 2 < n; i += 3) {
        // Three bytes form 24 bits, cut from the top into four characters: 0x4D 0x61 0x6E gives
        // the values 19, 22, 5, 46 and so "TWFu". The casts to uchar keep bytes above 127 from
        // being sign-extended over their neighbours.
        const quint32 g = (quint32(uchar(Bytes[i])) << 16) | (quint32(uchar(Bytes[i + 1])) << 8) |
                          quint32(uchar(Bytes[i + 2]));
        s += QLatin1Char(ID64Alphabet[(g >> 18) & 63]);
        s += QLatin1Char(ID64Alphabet[(g >> 12) & 63]);
        s += QLatin1Char(ID64Alphabet[(g >> 6) & 63]);
        s += QLatin1Char(ID64Alphabet[g & 63]);
    }
    if (n - i == 1) {
        // A single last byte gives two characters, its low two bits moved to the top of the
        // second: 0xFF gives 63 and 48, "-w".
        const uchar b = uchar(Bytes[i]);
        s += QLatin1Char(ID64Alphabet[b >> 2]);
        s += QLatin1Char(ID64Alphabet[(b & 3) << 4]);
    } else if (n - i == 2) {
        // Two last bytes give 6 + 6 + 4 bits; the third character is filled with two zero bits.
        const quint32 g = (quint32(uchar(Bytes[i])) << 8) | quint32(uchar(Bytes[i + 1]));
        s += QLatin1Char(ID64Alphabet[(g >> 10) & 63]);
        s += QLatin1Char(ID64Alphabet[(g >> 4) & 63]);
        s += QLatin1Char(ID64Alphabet[(g & 15) << 2]);
    }
    return s;
}

QByteArray TFirebaseHelpers::DecodeID64ToBytes(const QString &ID64)
{
    // Since the size is rounded up, a text made from a byte count that is no multiple of three
    // comes back one zero byte longer. "-w", made from 0xFF, has the size (2 * 3 + 3) / 4 = 2 and
    // decodes to 0xFF 0x00. Callers that need the exact length have to know it.
    const int len = ID64.size();
    const int size = (len * 3 + 3) / 4; // Ceil(len * 3 / 4)
    QByteArray out(size, '\0');
    quint32 acc = 0;
    int bits = 0;
    int pos = 0;
    for (int i = 0; i < len; ++i) {
        // At most six bits are left over when six new ones arrive, so twelve are in use; the mask
        // drops those already written out.
        acc = ((acc << 6) | quint32(ID64Value(ID64[i]))) & 0xFFFF;
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out[pos++] = char((acc >> bits) & 0xFF);
        }
    }
    // What a final incomplete group leaves goes into the last byte, the missing bits zero.
    if (pos < size && bits > 0)
        out[pos++] = char((acc << (8 - bits)) & 0xFF);
    return out;
}

// ---------------------------------------------------------------- time

QString TFirebaseHelpers::CodeRFC3339DateTime(const QDateTime &DateTimeStamp)
{
    // Three digits of milliseconds are written even when they are zero, and an invalid time gives
    // an empty text.
    return ResolvedUTC(DateTimeStamp).toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz'Z'"));
}

QDateTime TFirebaseHelpers::DecodeRFC3339DateTime(const QString &DateTimeStamp)
{
    // Qt reads at most milliseconds; the server writes up to nanoseconds.
    static const QRegularExpression re(QStringLiteral(
        "^(\\d{4}-\\d{2}-\\d{2}[Tt ]\\d{2}:\\d{2}(?::\\d{2})?)(?:[.,](\\d+))?([Zz]|[+-]\\d{2}:?\\d{2})?$"));
    const QRegularExpressionMatch m = re.match(DateTimeStamp.trimmed());
    // Text of another form gives an invalid time, not an exception; callers have to test
    // isValid().
    if (!m.hasMatch())
        return QDateTime();
    QString text = m.captured(1);
    text.replace(QLatin1Char('t'), QLatin1Char('T')).replace(QLatin1Char(' '), QLatin1Char('T'));
    // Sixteen characters are a date and time without seconds, such as "2000-01-31T10:30".
    if (text.size() == 16)
        text += QStringLiteral(":00");
    // Padded or cut to three digits, not rounded: "5" becomes "500", "123999" becomes "123", and a
    // missing fraction becomes "000".
    const QString frac = (m.captured(2) + QStringLiteral("000")).left(3);
    QString zone = m.captured(3);
    // A time without a zone is taken as UTC, not as local time.
    if (zone.isEmpty() || zone.compare(QLatin1String("z"), Qt::CaseInsensitive) == 0)
        zone = QStringLiteral("Z");
    // The pattern checks only the shape; a month 13 passes it and is turned away here.
    QDateTime dt = QDateTime::fromString(text + QLatin1Char('.') + frac + zone, Qt::ISODateWithMs);
    return dt.isValid() ? dt.toUTC() : QDateTime();
}

QDateTime TFirebaseHelpers::ConvertRFC5322ToUTCDateTime(const QString &DateTime)
{
    QString s = DateTime.trimmed();
    // "GMT" and "UT" name UTC; Qt expects a numeric offset.
    static const QRegularExpression zoneName(QStringLiteral("\\s+(GMT|UTC|UT|Z)$"),
                                             QRegularExpression::CaseInsensitiveOption);
    // Only a name at the very end and after white space is replaced, so "13:00:00 GMT" becomes
    // "13:00:00 +0000" and numeric offsets stay untouched.
    s.replace(zoneName, QStringLiteral(" +0000"));
    const QDateTime dt = QDateTime::fromString(s, Qt::RFC2822Date);
    return dt.isValid() ? dt.toUTC() : QDateTime();
}

QDateTime TFirebaseHelpers::ConvertRFC5322ToLocalDateTime(const QString &DateTime)
{
    const QDateTime dt = ConvertRFC5322ToUTCDateTime(DateTime);
    return dt.isValid() ? dt.toLocalTime() : dt;
}

// Takes milliseconds since 1970 and returns whole seconds; the milliseconds are dropped.
QDateTime TFirebaseHelpers::ConvertTimeStampToUTCDateTime(qint64 TimeStamp)
{
    qint64 secs = TimeStamp / 1000;
    // Division cuts toward zero, so negative times with a remainder go one second further down:
    // -1500 gives -1 and then -2, while -2000 stays -2. Times before 1970 are thus rounded down
    // like those after it.
    if (TimeStamp < 0 && TimeStamp % 1000 != 0)
        --secs;
    return QDateTime::fromSecsSinceEpoch(secs, Qt::UTC);
}

QDateTime TFirebaseHelpers::ConvertTimeStampToLocalDateTime(qint64 Timestamp)
{
    return ConvertTimeStampToUTCDateTime(Timestamp).toLocalTime();
}

QDateTime TFirebaseHelpers::ConvertToLocalDateTime(const QDateTime &DateTimeStampUTC)
{
    return DateTimeStampUTC.toLocalTime();
}

QDateTime TFirebaseHelpers::ConvertToUTCDateTime(const QDateTime &DateTimeStampLocal)
{
    // Goes through ResolvedUTC instead of toUTC, so skipped and repeated hours are read as they
    // are elsewhere.
    return ResolvedUTC(DateTimeStampLocal);
}

// ---------------------------------------------------------------- URLs

QString TFirebaseHelpers::EncodeFormValue(const QString &Value)
{
    QString out;
    // Works on UTF-8 bytes, so a character outside ASCII becomes several escapes: "é" gives
    // "%C3%A9", and "a b&c" gives "a+b%26c".
    const QByteArray utf8 = Value.toUtf8();
    out.reserve(utf8.size());
    for (char c : utf8) {
        if (c == ' ')
            out += QLatin1Char('+');
        else if (IsFormUnreserved(c))
            out += QLatin1Char(c);
        else
            AppendPercent(out, uchar(c));
    }
    return out;
}

QString TFirebaseHelpers::EncodeQueryParams(const TQueryParams &QueryParams)
{
    QString out;
    // A key is written once for each of its values: k with "1" and "2" gives "?k=1&k=2". A key
    // with an empty list adds nothing, and without any value the result is empty, without a
    // question mark.
    for (auto it = QueryParams.constBegin(); it != QueryParams.constEnd(); ++it)
        for (const QString &value : it.value()) {
            out += out.isEmpty() ? QLatin1Char('?') : QLatin1Char('&');
            out += EncodeFormValue(it.key()) + QLatin1Char('=') + EncodeFormValue(value);
        }
    return out;
}

QString TFirebaseHelpers::EncodeQueryParamsWithToken(const TQueryParams &QueryParams,
                                                     const QString &EncodedToken)
{
    // The token is inserted as it is and must already be encoded; a raw one would be damaged by
    // characters such as '+' or '&'. As the text begins with the token, the parameters that follow
    // all start with '&'.
    QString out = QStringLiteral("?auth=") + EncodedToken;
    for (auto it = QueryParams.constBegin(); it != QueryParams.constEnd(); ++it)
        for (const QString &value : it.value())
            out += QLatin1Char('&') + EncodeFormValue(it.key()) + QLatin1Char('=') + EncodeFormValue(value);
    return out;
}

QString TFirebaseHelpers::EncodeToken(const QString &Token)
{
    // Takes the raw token and encodes it. An empty one gives an empty text, so the result can be
    // appended to an address in either case.
    if (Token.isEmpty())
        return QString();
    return QStringLiteral("?auth=") + EncodeFormValue(Token);
}

QString TFirebaseHelpers::EncodeResourceParam(const QString &Param)
{
    QString out;
    const QByteArray utf8 = Param.toUtf8();
    // Escapes one path segment. A slash inside it becomes "%2F" and so does not start a new
    // segment. The percent sign is escaped too, so text must not be encoded beforehand: "%20"
    // would become "%2520". The test for b < 33 stands first and catches zero, for which strchr
    // would find its terminator.
    for (char ch : utf8) {
        const uchar b = uchar(ch);
        // A space is written as %20: a plus sign in a path is a plus sign to the server.
        if (b < 33 || b > 126 || std::strchr("\"#+/<>?\\^`{|}%", ch) != nullptr)
            AppendPercent(out, b);
        else
            out += QLatin1Char(ch);
    }
    return out;
}

QString TFirebaseHelpers::EncodeResourceParams(const TRequestResourceParam &Params)
{
    // Each segment gets a slash in front, so the result can follow a base address without a slash
    // at its end; no segments give an empty text.
    QString out;
    for (const QString &p : Params)
        out += QLatin1Char('/') + EncodeResourceParam(p);
    return out;
}

TRequestResourceParam TFirebaseHelpers::AddParamToResParams(const TRequestResourceParam &Params,
                                                            const QString &Param)
{
    // Works on a copy, so a path kept by the caller can serve as the base of several others.
    TRequestResourceParam r = Params;
    r.append(Param);
    return r;
}

QString TFirebaseHelpers::ArrStrToCommaStr(const QStringList &Arr) { return Arr.join(QLatin1Char(',')); }

QString TFirebaseHelpers::ArrStrToQuotedCommaStr(const QStringList &Arr)
{
    QStringList quoted;
    // Each text is taken by value because replace changes it in place. Quotes inside are doubled:
    // a"b becomes "a""b".
    for (QString s : Arr)
        quoted << QLatin1Char('"') + s.replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
    return quoted.join(QLatin1Char(','));
}

TRequestResourceParam TFirebaseHelpers::FirestorePath(const QString &Path)
{
    QString p = Path;
    // Only one leading delimiter is removed. One at the end stays and gives an empty last segment:
    // "/a/b/" becomes "a", "b", "", whereas TFirestorePath::ConvertToDocPath gives "a", "b".
    if (!p.isEmpty() && IsDelim(p[0]))
        p.remove(0, 1);
    return SplitAtDelims(p);
}

QString TFirebaseHelpers::RedactURL(const QString &Text)
{
    // Keeps an address up to the question mark and drops the query up to the next space or '#', so
    // the words of a message after the address survive.
    static const QRegularExpression query(
        QStringLiteral("(\\b[a-zA-Z][a-zA-Z0-9+.-]*://[^\\s?#]*)\\?[^\\s#]*"));
    // Catches name=value pairs that stand outside a full address. The longer names need entries of
    // their own: the underscore is a word character, so "token" finds no word boundary within
    // "access_token".
    static const QRegularExpression secret(
        QStringLiteral("\\b(key|auth|token|access_token|refresh_token|idToken|password)=[^&\\s]*"),
        QRegularExpression::CaseInsensitiveOption);
    QString s = Text;
    // Addresses come first as their whole query goes, whatever its names; the second pass handles
    // what is left.
    s.replace(query, QStringLiteral("\\1"));
    s.replace(secret, QString());
    return s;
}

// ---------------------------------------------------------------- checks

bool TFirebaseHelpers::IsEMailAdress(const QString &EMail)
{
    // The states walk once through the text: atoms or quoted strings joined by dots, the at sign,
    // then domain labels joined by dots.
    enum TState { Start, AfterLocalDot, InAtom, InQuoted, QuotedPair, AfterQuote, ExpectLabel, InLabel, AfterHyphen };
    auto isAtom = [](uint c) {
        // The upper bound of 255 also matters for strchr, which looks only at the low byte of what
        // it is given.
        return c >= 33 && c <= 255 && c != 127 && std::strchr("()<>@,;:\\/.[]\"", int(c)) == nullptr;
    };
    auto isQChar = [](uint c) { return c < 255 && c != '"' && c != '\r' && c != '\\'; };
    auto isLetter = [](uint c) { return QChar::isLetter(char32_t(c)); };
    auto isLetterOrDigit = [](uint c) { return QChar::isLetter(char32_t(c)) || QChar::isDigit(char32_t(c)); };

    // Code points instead of UTF-16 units, so that a letter outside the basic plane is judged as
    // one character.
    const QList<uint> text = EMail.toUcs4();
    TState state = Start;
    // The first label has no dot before it; each dot in the domain adds one. A domain "b" ends
    // with 1 and is refused, "b.c" ends with 2.
    int labels = 1;
    for (int i = 0; i < text.size(); ++i) {
        const uint c = text[i];
        switch (state) {
        case Start:
        case AfterLocalDot:
            if (isAtom(c))
                state = InAtom;
            else if (c == '"')
                state = InQuoted;
            else
                return false;
            break;
        case InAtom:
            if (c == '@')
                state = ExpectLabel;
            else if (c == '.')
                state = AfterLocalDot;
            else if (!isAtom(c))
                return false;
            break;
        case InQuoted:
            if (c == '\\')
                state = QuotedPair;
            else if (c == '"')
                state = AfterQuote;
            else if (!isQChar(c))
                return false;
            break;
        case QuotedPair:
            // Whatever follows a backslash is taken, also a quote, which then does not end the
            // quoted part.
            state = InQuoted;
            break;
        case AfterQuote:
            if (c == '@')
                state = ExpectLabel;
            else if (c == '.')
                state = AfterLocalDot;
            else
                return false;
            break;
        case ExpectLabel:
            if (isLetter(c))
                state = InLabel;
            else
                return false;
            break;
        case InLabel:
            if (c == '.') {
                state = ExpectLabel;
                ++labels;
            } else if (c == '-') {
                state = AfterHyphen;
            } else if (!isLetterOrDigit(c)) {
                return i == text.size() - 1 && labels >= 2;
            }
            break;
        case AfterHyphen:
            // Hyphens may repeat but cannot end a label: a dot is refused in this state, and the
            // text may not end in it.
            if (isLetterOrDigit(c))
                state = InLabel;
            else if (c != '-')
                return false;
            break;
        }
    }
    // Text that ends in the local part, after a dot or after a hyphen is in another state and
    // fails, as does an empty text, which never leaves Start.
    return state == InLabel && labels >= 2;
}

bool TFirebaseHelpers::IsPasswordPolicyFulfilled(const QString &Password, const TPasswordPolicy &Policy,
                                                 int MinPasswordLength, int MaxPasswordLength)
{
    // Both limits are inclusive and count UTF-16 units, so a character outside the basic plane
    // counts as two here, while the loop below sees it as one.
    if (Password.size() < MinPasswordLength || Password.size() > MaxPasswordLength)
        return false;
    bool upper = false, lower = false, special = false, digit = false;
    for (const uint c : Password.toUcs4()) {
        const char32_t ch = char32_t(c);
        // A character counts for one class at most. Letters without case, the space, '-', '+' and
        // '=' count for none, so they add length but meet no requirement.
        if (QChar::isDigit(ch))
            digit = true;
        else if (QChar::isLower(ch))
            lower = true;
        else if (QChar::isUpper(ch))
            upper = true;
        else if (c > 0 && c <= 255 && std::strchr("\"!#$%&'()*,./:;<>?@[\\]^_{|}~", int(c)) != nullptr)
            special = true;
    }
    for (TPasswordPolicyItem item : Policy) {
        // Whatever is not one of the three named items is tested as the digit requirement, so a
        // further policy item needs a branch of its own. An empty policy leaves only the length to
        // check.
        const bool met = item == RequireUpperCase   ? upper
                         : item == RequireLowerCase ? lower
                         : item == RequireSpecialChar ? special
                                                      : digit;
        if (!met)
            return false;
    }
    return true;
}

// ---------------------------------------------------------------- download

void TFirebaseHelpers::SimpleDownload(const QString &DownloadUrl, QIODevice *Stream,
                                      TOnSimpleDownloadSuccess OnSuccess, TOnSimpleDownloadError OnError)
{
    NetTransfer::TTransfer transfer;
    transfer.Url = QUrl(DownloadUrl);
    transfer.Verb = "GET";
    transfer.FollowRedirects = true;
    // Captures copies because it runs after this method has returned. Without an error callback
    // the failure goes to the log, with the address's query removed.
    auto fail = [DownloadUrl, OnError](const QString &msg) {
        if (OnError)
            OnError(DownloadUrl, msg);
        else
            LogFmt(QStringLiteral("%s Firebase failure in %s: %s"),
                   {QStringLiteral("FirebaseHelpers.SimpleDownload"), RedactURL(DownloadUrl), msg});
    };
    if (!transfer.Url.isValid() || transfer.Url.isRelative()) {
        // The report is handed to the main thread instead of being made directly here, and an
        // exception from the error callback ends in the log.
        NetTransfer::RunOnMainThread([fail] {
            try {
                fail(QStringLiteral("Invalid download address"));
            } catch (const std::exception &e) {
                Log(QStringLiteral("Exception in SimpleDownload: ") + ExceptionMessage(e));
            }
        });
        return;
    }
    // The stream is captured as a bare pointer and not owned: it has to stay alive until the
    // success or error callback has come.
    NetTransfer::StartAsync(transfer, [DownloadUrl, Stream, OnSuccess, fail](const NetTransfer::TResult &r) {
        if (!r.HasResponse) {
            fail(NetTransfer::TransportErrorText(r));
            return;
        }
        // Redirects are followed, so 200 is the one status that counts; 204 or 206 are reported as
        // failures as well.
        if (r.Status != 200) {
            fail(r.StatusText);
            return;
        }
        // The status came, but the body broke off: a part of a file is no download.
        if (r.Error != QNetworkReply::NoError) {
            fail(QStringLiteral("Download incomplete: ") + NetTransfer::TransportErrorText(r));
            return;
        }
        // The body is written in one piece only after the checks above, so a refused or broken
        // download leaves the stream untouched. A short write is a failure. Without a stream the
        // body is dropped and success is still reported.
        if (Stream && Stream->write(r.Body) != r.Body.size()) {
            fail(QStringLiteral("The download could not be stored: ") + Stream->errorString());
            return;
        }
        if (OnSuccess)
            OnSuccess(DownloadUrl);
    });
}

void TFirebaseHelpers::SimpleDownloadSynchronous(const QString &DownloadUrl, QIODevice *Stream)
{
    NetTransfer::TTransfer transfer;
    transfer.Url = QUrl(DownloadUrl);
    transfer.Verb = "GET";
    transfer.FollowRedirects = true;
    // The same checks in the same order as in SimpleDownload, but each failure is thrown in the
    // calling thread.
    if (!transfer.Url.isValid() || transfer.Url.isRelative())
        throw EFirebaseResponse("Invalid download address");
    const NetTransfer::TResult r = NetTransfer::RunBlocking(transfer);
    if (!r.HasResponse)
        throw EFirebaseResponse(NetTransfer::TransportErrorText(r));
    if (r.Status != 200)
        throw EFirebaseResponse(r.StatusText);
    if (r.Error != QNetworkReply::NoError)
        throw EFirebaseResponse(QStringLiteral("Download incomplete: ") + NetTransfer::TransportErrorText(r));
    // A write that fails part way may leave some bytes in the stream; the caller has to discard
    // them.
    if (Stream && Stream->write(r.Body) != r.Body.size())
        throw EFirebaseResponse(QStringLiteral("The download could not be stored: ") + Stream->errorString());
}

// ---------------------------------------------------------------- run time

void TFirebaseHelpers::Log(const QString &msg)
{
    // Messages are dropped while the application ends and also before its application object
    // exists, when AppIsTerminated is true as well.
    if (AppIsTerminated())
        return;
    qCDebug(lcCloudClient).noquote() << msg;
}

QString TFirebaseHelpers::Format(const QString &msg, std::initializer_list<QString> Args)
{
    // Goes through the template once and copies arguments without searching them. Placeholders
    // without an argument stay, and surplus arguments are ignored: "%s in %s" with only "a" gives
    // "a in %s".
    QString out;
    auto arg = Args.begin();
    for (int i = 0; i < msg.size(); ++i) {
        if (msg[i] == QLatin1Char('%') && i + 1 < msg.size() && msg[i + 1] == QLatin1Char('s') &&
            arg != Args.end()) {
            out += *arg++;
            // Steps over the 's'; the loop itself steps over the percent sign.
            ++i;
        } else {
            out += msg[i];
        }
    }
    return out;
}

void TFirebaseHelpers::LogFmt(const QString &msg, std::initializer_list<QString> Args)
{
    Log(Format(msg, Args));
}

bool TFirebaseHelpers::AppIsTerminated()
{
    // True when the flag is set, when no application object exists, or while that object is being
    // destroyed.
    return gTerminating.load() || QCoreApplication::instance() == nullptr || QCoreApplication::closingDown();
}

void TFirebaseHelpers::SetAppTerminatingForTest(bool Terminating) { gTerminating.store(Terminating); }

bool TFirebaseHelpers::IsMainThread()
{
    // The main thread is the one the application object lives in; without that object no thread
    // counts as main.
    const QCoreApplication *app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

void TFirebaseHelpers::SleepAndMessageLoop(int SleepInMs)
{
    // Pending events are handled once, before the pause; those arriving during it wait for the
    // next call. Zero or a negative time only handles events.
    QCoreApplication::processEvents();
    if (SleepInMs > 0)
        QThread::msleep(ulong(SleepInMs));
}

QString TFirebaseHelpers::GetPlatform()
{
    return QStringLiteral("Linux") + (QSysInfo::WordSize == 64 ? QStringLiteral("64") : QStringLiteral("32"));
}

QString TFirebaseHelpers::GetConfigAndPlatform() { return QStringLiteral("Release Build/") + GetPlatform(); }

QString TFirebaseHelpers::GetLanguageInEnglishFromCode(const QString &Code)
{
    // The whole code has to match, without regard to case: "DE" gives "German", while "de-AT" is
    // not cut to its first part and comes back as "de-AT?".
    for (const TLanguage &l : Languages)
        if (Code.compare(QLatin1String(l.Code), Qt::CaseInsensitive) == 0)
            return QString::fromUtf8(l.Name);
    return Code + QLatin1Char('?');
}

// ---------------------------------------------------------------- TFirestorePath

bool TFirestorePath::ContainsPathDelim(const QString &Path)
{
    return Path.contains(QLatin1Char('/')) || Path.contains(QLatin1Char('\\'));
}

QString TFirestorePath::TrimStartAndEndPathDelimiters(const QString &Path)
{
    QString p = Path;
    // At most one delimiter goes from each end: "//a//" becomes "/a/". The second test for
    // emptiness is needed because "/" is already used up by the first removal.
    if (!p.isEmpty() && IsDelim(p[0]))
        p.remove(0, 1);
    if (!p.isEmpty() && IsDelim(p[p.size() - 1]))
        p.chop(1);
    return p;
}

TRequestResourceParam TFirestorePath::ConvertToDocPath(const QString &Path)
{
    return SplitAtDelims(TrimStartAndEndPathDelimiters(Path));
}

QString TFirestorePath::ExtractLastCollection(const QString &Path)
{
    const QString p = TrimStartAndEndPathDelimiters(Path);
    // Either kind of slash may come last, so the later position counts; both are -1 when the path
    // has no delimiter, and the whole text is then the collection.
    const int pos = qMax(p.lastIndexOf(QLatin1Char('/')), p.lastIndexOf(QLatin1Char('\\')));
    return pos < 0 ? p : p.mid(pos + 1);
}

QString TFirestorePath::GetDocPath(const TRequestResourceParam &Params)
{
    // Segments are joined as they are, without the escaping that
    // TFirebaseHelpers::EncodeResourceParams does, so this is a document path and not part of an
    // address.
    QString out;
    for (const QString &p : Params)
        out += QLatin1Char('/') + p;
    return out;
}

TRequestResourceParam TFirestorePath::DocPathWithoutLastCollection(const QString &Path)
{
    const QString p = TrimStartAndEndPathDelimiters(Path);
    const int pos = qMax(p.lastIndexOf(QLatin1Char('/')), p.lastIndexOf(QLatin1Char('\\')));
    // A lone collection lies at the root and has no parent document. Returning an empty list
    // matters, since splitting an empty text would give one empty segment. "users/x/orders" gives
    // "users", "x".
    if (pos < 0)
        return TRequestResourceParam();
    return SplitAtDelims(p.left(pos));
}

// ---------------------------------------------------------------- TFirestoreValue

namespace {

// {Name: Value}. Built member by member: the initializer-list form copies every value once more,
// which shows when thousands of documents are mapped.
TJSON OneMember(const char *Name, TJSON &&Value)
{
    TJSON object(TJSON::value_t::object);
    object.emplace(Name, std::move(Value));
    return object;
}

} // namespace

TJSON TFirestoreValue::SetString(const QString &Value) { return OneMember("stringValue", Value.toStdString()); }
// Written as a JSON number, while the reading side also accepts a decimal text.
TJSON TFirestoreValue::SetInteger(qint64 Value) { return OneMember("integerValue", Value); }
TJSON TFirestoreValue::SetDouble(double Value) { return OneMember("doubleValue", Value); }

TJSON TFirestoreValue::SetTimeStamp(const QDateTime &Value)
{
    return OneMember("timestampValue", TFirebaseHelpers::CodeRFC3339DateTime(Value).toStdString());
}

TJSON TFirestoreValue::SetMap(const std::vector<TPair> &Pairs)
{
    TJSON fields = TJSON::object();
    // Of several pairs with the same name the last one wins.
    for (const TPair &p : Pairs)
        fields[p.first] = p.second;
    // Fields sit one level down: {"mapValue": {"fields": {"a": {"stringValue": "x"}}}}. GetMapSize
    // and GetMapItem rely on this nesting.
    return OneMember("mapValue", OneMember("fields", std::move(fields)));
}

// The explicit copy is a temporary and so selects the overload below; passing Values itself would
// call this method again without end.
TJSON TFirestoreValue::SetArray(const std::vector<TJSON> &Values) { return SetArray(std::vector<TJSON>(Values)); }

TJSON TFirestoreValue::SetArray(std::vector<TJSON> &&Values)
{
    TJSON arr(TJSON::value_t::array);
    // Moves the whole vector into the JSON array, so no element is copied. An empty vector gives
    // an empty "values" list.
    arr.get_ref<TJSON::array_t &>() = std::move(Values);
    return OneMember("arrayValue", OneMember("values", std::move(arr)));
}

TFirestoreValue::TPair TFirestoreValue::SetPair(const QString &Name, const TJSON &Value)
{
    return TPair(Name.toStdString(), Value);
}

void TFirestoreValue::AddPageToken(TQueryParams &QueryParams, const QString &PageToken)
{
    // An empty token adds no parameter, so callers can pass the token on without testing it first.
    if (!PageToken.isEmpty())
        QueryParams.insert(QStringLiteral("pageToken"), QStringList{PageToken});
}

namespace {

// Firestore's REST interface writes 64-bit integers as decimal text, so that form is read first.
// Text that is empty, not a number or beyond 64 bits raises EFirestoreDocument.
qint64 ReadInteger(const TJSON &member)
{
    if (member.is_string()) {
        bool ok = false;
        const qint64 v = QString::fromStdString(member.get<std::string>()).toLongLong(&ok);
        if (!ok)
            throw EFirestoreDocument("integerValue is not a number");
        return v;
    }
    return member.get<qint64>();
}

} // namespace

// The result is narrowed to int; values that may leave that range have to be read with
// GetInt64Value.
int TFirestoreValue::GetIntegerValue(const TJSON &Value) { return int(ReadInteger(Value.at("integerValue"))); }
qint64 TFirestoreValue::GetInt64Value(const TJSON &Value) { return ReadInteger(Value.at("integerValue")); }

QString TFirestoreValue::GetStringValue(const TJSON &Value)
{
    return QString::fromStdString(Value.at("stringValue").get<std::string>());
}

double TFirestoreValue::GetDoubleValue(const TJSON &Value) { return Value.at("doubleValue").get<double>(); }

int TFirestoreValue::GetIntegerValueDef(const TJSON &Value, int Default)
{
    // The default stands in only when the value is no object or has another type. An integerValue
    // that is present but malformed still raises, and the other methods with a default act alike.
    return Value.is_object() && Value.contains("integerValue") ? GetIntegerValue(Value) : Default;
}

qint64 TFirestoreValue::GetInt64ValueDef(const TJSON &Value, qint64 Default)
{
    return Value.is_object() && Value.contains("integerValue") ? GetInt64Value(Value) : Default;
}

QString TFirestoreValue::GetStringValueDef(const TJSON &Value, const QString &Default)
{
    return Value.is_object() && Value.contains("stringValue") ? GetStringValue(Value) : Default;
}

double TFirestoreValue::GetDoubleValueDef(const TJSON &Value, double Default)
{
    return Value.is_object() && Value.contains("doubleValue") ? GetDoubleValue(Value) : Default;
}

QDateTime TFirestoreValue::GetTimeStampValue(const TJSON &Value, TTimeZone TimeZone)
{
    // Digits finer than a millisecond are lost here, so a time that is read and written back may
    // differ from the server's.
    const QDateTime utc = TFirebaseHelpers::DecodeRFC3339DateTime(
        QString::fromStdString(Value.at("timestampValue").get<std::string>()));
    if (!utc.isValid())
        throw EFirestoreDocument("timestampValue is not a date-time");
    return TimeZone == tzLocalTime ? utc.toLocalTime() : utc;
}

// Returns a copy of the inner object, in which the entries still lie under "fields".
TJSON TFirestoreValue::GetMapValue(const TJSON &Value) { return Value.at("mapValue"); }

int TFirestoreValue::GetMapSize(const TJSON &Value)
{
    const TJSON &map = Value.at("mapValue");
    // A map value may come without "fields"; it counts as empty, not as an error.
    if (!map.contains("fields"))
        return 0;
    return int(map.at("fields").size());
}

std::optional<TJSON> TFirestoreValue::GetMapItem(const TJSON &Value, const QString &Name)
{
    // A value that is no map raises here, while a missing name only gives an empty result.
    const TJSON &map = Value.at("mapValue");
    if (!map.contains("fields"))
        return std::nullopt;
    const TJSON &fields = map.at("fields");
    // Names are compared without regard to case, so the entries are tried one by one. If two
    // differ only in case, the first in the object's order is returned.
    for (auto it = fields.begin(); it != fields.end(); ++it)
        if (QString::fromStdString(it.key()).compare(Name, Qt::CaseInsensitive) == 0)
            return it.value();
    return std::nullopt;
}

std::vector<TJSON> TFirestoreValue::GetArrayValues(const TJSON &Value)
{
    std::vector<TJSON> out;
    // A value of another type and an array without "values" both give an empty list, so callers
    // cannot tell them apart by the result.
    if (!Value.is_object() || !Value.contains("arrayValue"))
        return out;
    const TJSON &arr = Value.at("arrayValue");
    if (!arr.is_object() || !arr.contains("values"))
        return out;
    int index = 0;
    // Each element has to be one type-value pair such as {"stringValue": "a"}. The first that is
    // not raises with its index, counted from zero, and nothing of the list is returned.
    for (const TJSON &element : arr.at("values")) {
        if (!element.is_object())
            throw EFirestoreDocument(QStringLiteral("Arrayfield[%1] does not contain a JSONObject").arg(index));
        if (element.size() != 1)
            throw EFirestoreDocument(QStringLiteral("Arrayfield[%1] does not contain type-value pair").arg(index));
        out.push_back(element);
        ++index;
    }
    return out;
}
