#include "base/Cp1252.h"

#include <QList>

namespace {

// Unicode code points of the bytes 0x80..0x9F; the rest of the page equals Latin-1.
constexpr char16_t High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// The byte of a character; false when the page has none.
bool EncodeChar(char32_t c, char &byte)
{
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) {
        byte = char(c);
        return true;
    }
    for (int i = 0; i < 32; ++i)
        if (High[i] == c) {
            byte = char(0x80 + i);
            return true;
        }
    return false;
}

} // namespace

bool IsCp1252Char(char32_t Character)
{
    char byte = 0;
    return EncodeChar(Character, byte);
}

qsizetype AppendCp1252(QByteArray &Out, QStringView Text)
{
    qsizetype unmapped = 0;
    const qsizetype n = Text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t u = Text[i].unicode();
        // Most texts are plain ASCII: no search in the table for them.
        if (u < 0x80) {
            Out.append(char(u));
            continue;
        }
        char32_t c = u;
        if (QChar::isHighSurrogate(u) && i + 1 < n && QChar::isLowSurrogate(Text[i + 1].unicode()))
            c = QChar::surrogateToUcs4(u, Text[++i].unicode());
        char byte = '?';
        if (!EncodeChar(c, byte)) {
            byte = '?';
            ++unmapped;
        }
        Out.append(byte);
    }
    return unmapped;
}

QByteArray StrToCp1252(const QString &Text)
{
    QByteArray out;
    out.reserve(Text.size());
    AppendCp1252(out, Text);
    return out;
}

QString Cp1252ToStr(const QByteArray &Bytes)
{
    QString out;
    out.reserve(Bytes.size());
    for (const char b : Bytes) {
        const auto u = static_cast<unsigned char>(b);
        out.append(QChar(u >= 0x80 && u < 0xA0 ? High[u - 0x80] : char16_t(u)));
    }
    return out;
}
