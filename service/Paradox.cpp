#include "service/Paradox.h"

#include "base/Cp1252.h"
#include "base/DateTimeBase.h"
#include "platform/FileOps.h"

#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iconv.h>
#include <limits>

namespace {

const QString ClassName = QStringLiteral("TParadox");

// Bytes of a field as they are decoded: a BCD field holds 17 bytes whatever its length byte says.
int storedLength(const TParadoxFieldInfo &f) { return f.Typ == TParadox::ftBCD ? 17 : f.Len; }

bool allZero(const unsigned char *p, int len)
{
    for (int i = 0; i < len; ++i)
        if (p[i])
            return false;
    return true;
}

// Big-endian with the top bit inverted: the form Paradox stores its integers in, so that the
// bytes sort like the numbers.
int16_t decode16(const unsigned char *p) { return int16_t(uint16_t(((p[0] ^ 0x80) << 8) | p[1])); }

int32_t decode32(const unsigned char *p)
{
    return int32_t((uint32_t(p[0] ^ 0x80) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]));
}

// A stored double: a positive value has its top bit inverted, a negative one all its bits.
double decodeDouble(const unsigned char *p)
{
    uint64_t bits = 0;
    for (int i = 0; i < 8; ++i)
        bits = (bits << 8) | p[i];
    if (bits & 0x8000000000000000ULL)
        bits ^= 0x8000000000000000ULL;
    else
        bits = ~bits;
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}

uint16_t le16(const unsigned char *p) { return uint16_t(p[0] | (p[1] << 8)); }
uint32_t le32(const unsigned char *p) { return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24); }

// The bytes up to the first zero byte, at most len.
int textLength(const unsigned char *p, int len)
{
    const void *zero = std::memchr(p, 0, size_t(std::max(len, 0)));
    return zero ? int(static_cast<const unsigned char *>(zero) - p) : std::max(len, 0);
}

bool asciiEqualIgnoringCase(const QByteArray &a, const QByteArray &b)
{
    if (a.size() != b.size())
        return false;
    for (int i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z')
            x = char(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z')
            y = char(y - 'A' + 'a');
        if (x != y)
            return false;
    }
    return true;
}

// Halves to even, as the rounding of the database values everywhere in the program; 0 when the
// value has no integer form.
qint64 roundToInteger(double v)
{
    if (!std::isfinite(v) || v >= 9.2e18 || v <= -9.2e18)
        return 0;
    return qint64(std::nearbyint(v));
}

// The locale's date with four-digit years (a Paradox date may lie in any century) and its long
// time without a time-zone name; worked out once per locale.
struct TFormats {
    QString Locale, Date, Time;
};

const TFormats &formats()
{
    thread_local TFormats f;
    const QLocale locale;
    if (f.Locale != locale.name() || f.Date.isEmpty()) {
        f.Locale = locale.name();
        f.Date = locale.dateFormat(QLocale::ShortFormat);
        if (!f.Date.contains(QLatin1String("yyyy")))
            f.Date.replace(QLatin1String("yy"), QLatin1String("yyyy"));
        f.Time = locale.timeFormat(QLocale::LongFormat);
        f.Time.remove(QRegularExpression(QStringLiteral("\\s*\\bt+\\b\\s*")));
        f.Time = f.Time.trimmed();
    }
    return f;
}

QString dateFormat() { return formats().Date; }

QString timeFormat() { return formats().Time; }

QString numberText(double v)
{
    QLocale locale;
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    return locale.toString(v, 'g', 15);
}

} // namespace

EParadoxError::EParadoxError(const QString &Message) : std::runtime_error(Message.toStdString()) {}

TParadox::TParadox() : fBlockBuf(MaxBlockSize) {}

TParadox::~TParadox() { Close(); }

void TParadox::fail(const QString &Message) const { throw EParadoxError(Message); }

void TParadox::SetActive(bool Active)
{
    if (Active)
        Open();
    else
        Close();
}

void TParadox::SetTableName(const QString &Name)
{
    if (!fActive)
        fTableName = Name;
}

QString TParadox::PrimaryIndexFileOf(const QString &TableFile)
{
    const QFileInfo fi(TableFile);
    QString name = fi.fileName();
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot >= 0)
        name.truncate(dot);
    return HLFiles::FindFileIgnoringCase(fi.absolutePath(), name + QStringLiteral(".px"));
}

// ---- Open and close

bool TParadox::Open()
{
    if (fActive)
        return true;
    try {
        readHeader();
        buildCodePage();
        fActive = true;
        First();
    } catch (...) {
        Close();
        throw;
    }
    return true;
}

void TParadox::readHeader()
{
    const QFileInfo info(fTableName);
    if (!info.exists())
        fail(QStringLiteral("%1: Database file missing \"%2\"").arg(ClassName, fTableName));
    fFile.setFileName(fTableName);
    const auto unableToOpen = [this](const QString &why) {
        fail(QStringLiteral("%1: Unable to open database \"%2\" - %3").arg(ClassName, fTableName, why));
    };
    if (!fFile.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        unableToOpen(fFile.errorString());
    fFileSize = fFile.size();
    const qint64 got = fFile.read(reinterpret_cast<char *>(&fHeader), sizeof fHeader);
    if (got < 0)
        unableToOpen(fFile.errorString());
    if (got < qint64(sizeof fHeader))
        unableToOpen(QStringLiteral("the file ends after %1 bytes, within its header").arg(got));

    const int version = fHeader.FileVersionInfo;
    if (version < 3 || version > 12)
        fail(QStringLiteral("Unexpected paradox file format. Unkown version number: ") +
             QString::number(version, 16).rightJustified(2, QLatin1Char('0')).toUpper());
    const int ext = fHeader.ExtFileVersionInfo;
    const QString extHex = QString::number(ext, 16).rightJustified(4, QLatin1Char('0')).toUpper();
    if (version == 3)
        fParadoxVersion = QStringLiteral("Version 3.0");
    else if (version == 4)
        fParadoxVersion = QStringLiteral("Version 3.5");
    else if (version <= 9)
        fParadoxVersion = ext >= 261 && ext <= 265 ? QStringLiteral("Version 4.x") : QStringLiteral("Version 4.x?") + extHex;
    else if (version <= 11)
        fParadoxVersion = ext >= 266 && ext <= 267 ? QStringLiteral("Version 5.x") : QStringLiteral("Version 5.x?") + extHex;
    else
        fParadoxVersion = ext == 268 ? QStringLiteral("Version 7.x") : QStringLiteral("Version 7.x?") + extHex;

    // Encrypted tables cannot be decoded without their password; their bytes would read as
    // nonsense. Older files keep the flag at offset 37, newer ones at 92.
    if ((version >= 5 ? fHeader.Encryption2 : fHeader.Encryption) != 0)
        fail(QStringLiteral("%1: Encrypted table \"%2\" can not be read").arg(ClassName, fTableName));

    readFieldInfo(version >= 5 ? int(sizeof fHeader) : 88);

    fBlockSize = fHeader.Blk * 1024;
    if (fHeader.Blk > 7)
        fail(QStringLiteral("Read block buffer to small:%1").arg(fBlockSize));
    if (fHeader.RcdLen == 0)
        fail(QStringLiteral("Unexpected paradox file format. Record length 0"));
    int sum = 0;
    for (const TParadoxFieldInfo &f : fFieldsInfo)
        sum += storedLength(f);
    if (sum > fHeader.RcdLen)
        fail(QStringLiteral("Unexpected paradox file format. Fields of %1 bytes exceed the record length %2")
                 .arg(sum)
                 .arg(fHeader.RcdLen));
    // A file cut short: its blocks would end in the middle.
    const qint64 expected = qint64(fHeader.HdrLen) + qint64(fHeader.Total) * fBlockSize;
    if (fFileSize < expected)
        unableToOpen(QStringLiteral("the file ends after %1 of %2 bytes").arg(fFileSize).arg(expected));
}

void TParadox::readFieldInfo(int descriptorsAt)
{
    std::vector<unsigned char> buf(1024);
    int got = 0;
    if (fFile.seek(descriptorsAt)) {
        const qint64 n = fFile.read(reinterpret_cast<char *>(buf.data()), qint64(buf.size()));
        got = n > 0 ? int(n) : 0;
    }
    const int count = fHeader.NumFields;
    const auto broken = [this](const QString &what) {
        fail(QStringLiteral("Unexpected paradox file format. %1").arg(what));
    };
    // Pairs of type and length, the table name's pointer, one pointer per field name.
    const int tableNameAt = 2 * count + 4 + 4 * count;
    if (tableNameAt >= got)
        broken(QStringLiteral("The descriptors of %1 fields do not fit into the header").arg(count));
    const int tableNameLen = textLength(buf.data() + tableNameAt, got - tableNameAt);
    if (tableNameAt + tableNameLen >= got)
        broken(QStringLiteral("The table name does not end within the header"));
    const QByteArray tableName(reinterpret_cast<const char *>(buf.data() + tableNameAt), tableNameLen);
    const QByteArray expected = QFileInfo(fTableName).fileName().toLocal8Bit();
    if (!asciiEqualIgnoringCase(tableName, expected))
        broken(QStringLiteral("TableName %1 does not match expected %2")
                   .arg(QString::fromLatin1(tableName), QFileInfo(fTableName).fileName()));

    fFieldsInfo.clear();
    if (count == 0)
        return;
    const qint64 firstName = qint64(tableNameAt) + (qint64(le32(buf.data() + 2 * count + 4)) -
                                                    qint64(le32(buf.data() + 2 * count)));
    if (firstName < 0 || firstName >= got)
        broken(QStringLiteral("The field names lie outside the header"));
    int at = int(firstName);
    int start = 0;
    fFieldsInfo.reserve(size_t(count));
    for (int i = 0; i < count; ++i) {
        const int len = textLength(buf.data() + at, got - at);
        if (at + len >= got)
            broken(QStringLiteral("The name of field %1 does not end within the header").arg(i));
        TParadoxFieldInfo f;
        f.Name = Cp1252ToStr(QByteArray(reinterpret_cast<const char *>(buf.data() + at), std::min(len, 25)));
        f.Typ = buf[size_t(2 * i)];
        f.Len = buf[size_t(2 * i + 1)];
        f.Start = start;
        start += storedLength(f);
        fFieldsInfo.push_back(f);
        at += len + 1;
    }
}

void TParadox::buildCodePage()
{
    const int page = CodePage();
    QByteArray all(256, '\0');
    for (int i = 0; i < 256; ++i)
        all[i] = char(i);
    const QString cp1252 = Cp1252ToStr(all);
    for (int i = 0; i < 256; ++i)
        fCodePage[i] = cp1252[i].unicode();
    if (page == 0 || page == 1252)
        return;
    // Other pages (the DOS pages 437, 850, ... and the other Windows pages) through the C
    // library, one byte at a time: Paradox texts use single-byte pages only.
    const QByteArray name = "CP" + QByteArray::number(page);
    iconv_t cd = iconv_open("UTF-16LE", name.constData());
    if (cd == iconv_t(-1))
        return; // unknown page: Windows-1252 is the nearest guess
    for (int i = 1; i < 256; ++i) {
        char in = char(i);
        char16_t out[4] = {};
        char *inp = &in;
        char *outp = reinterpret_cast<char *>(out);
        size_t inLeft = 1, outLeft = sizeof out;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        if (iconv(cd, &inp, &inLeft, &outp, &outLeft) != size_t(-1) && outLeft == sizeof out - 2)
            fCodePage[i] = out[0];
        else
            fCodePage[i] = u'?';
    }
    iconv_close(cd);
}

void TParadox::Close()
{
    fFile.close();
    fIndexFile.close();
    fFieldsInfo.clear();
    std::vector<unsigned char>().swap(fIndex);
    fIndexBytes = 0;
    fIndexPos = 0;
    fIndxSize = 0;
    fCurrentPos = 0;
    fBlockBytes = 0;
    fRecodIndex = 0;
    fVisited.clear();
    fActive = false;
    fEOF = true;
}

// ---- Walking the blocks

bool TParadox::loadBlock(int n)
{
    if (n <= 0 || n > fHeader.Total)
        return false;
    if (n == fCurrentPos)
        return true;
    fCurrentPos = 0;
    fBlockBytes = 0;
    const qint64 at = qint64(n - 1) * fBlockSize + fHeader.HdrLen;
    if (!fFile.seek(at))
        return false;
    const qint64 got = fFile.read(reinterpret_cast<char *>(fBlockBuf.data()), fBlockSize);
    if (got < qint64(sizeof fBlockHeader))
        return false;
    fBlockBytes = int(got);
    std::memcpy(&fBlockHeader, fBlockBuf.data(), sizeof fBlockHeader);
    fCurrentPos = n;
    fRecodIndex = int(sizeof fBlockHeader);
    return true;
}

bool TParadox::recordFits(int offset) const
{
    return offset >= int(sizeof fBlockHeader) && offset + int(fHeader.RcdLen) <= fBlockBytes;
}

void TParadox::settleOnRecord(bool blockLoaded)
{
    while (blockLoaded) {
        fRecodIndex = int(sizeof fBlockHeader);
        // A block whose Last is negative holds no record (what is left of a deleted one).
        if (fBlockHeader.Last >= 0 && recordFits(fRecodIndex)) {
            fEOF = false;
            return;
        }
        const int next = fBlockHeader.Next;
        if (next == 0 || next > fHeader.Total || fVisited[size_t(next)])
            break;
        fVisited[size_t(next)] = true;
        blockLoaded = loadBlock(next);
    }
    fEOF = true;
}

void TParadox::First()
{
    fVisited.assign(size_t(fHeader.Total) + 1, false);
    fEOF = true;
    const int first = fHeader.First;
    if (first <= 0 || first > fHeader.Total)
        return;
    fVisited[size_t(first)] = true;
    settleOnRecord(loadBlock(first));
}

bool TParadox::Next()
{
    if (fEOF || !fActive)
        return false;
    const int next = fRecodIndex + fHeader.RcdLen;
    if (fRecodIndex < fBlockHeader.Last + int(sizeof fBlockHeader) && recordFits(next)) {
        fRecodIndex = next;
        return true;
    }
    const int nextBlock = fBlockHeader.Next;
    if (nextBlock == 0 || nextBlock > fHeader.Total || fVisited[size_t(nextBlock)]) {
        fEOF = true;
        return false;
    }
    fVisited[size_t(nextBlock)] = true;
    settleOnRecord(loadBlock(nextBlock));
    return !fEOF;
}

// ---- Fields

void TParadox::checkField(int FldNo) const
{
    if (fEOF || !fActive || FldNo < 0 || FldNo >= int(fFieldsInfo.size()))
        fail(QStringLiteral("Error table access of field %1").arg(FldNo));
}

const unsigned char *TParadox::fieldBytes(int FldNo) const
{
    return fBlockBuf.data() + fRecodIndex + fFieldsInfo[size_t(FldNo)].Start;
}

int TParadox::FieldIndex(const QString &FldName) const
{
    const QByteArray wanted = FldName.toLatin1();
    for (size_t i = 0; i < fFieldsInfo.size(); ++i)
        if (asciiEqualIgnoringCase(fFieldsInfo[i].Name.toLatin1(), wanted))
            return int(i);
    return -1;
}

QString TParadox::FieldName(int FldNo) const
{
    if (FldNo < 0 || FldNo >= int(fFieldsInfo.size()))
        return QStringLiteral("<error>");
    return fFieldsInfo[size_t(FldNo)].Name;
}

QString TParadox::valueText(int FldNo) const
{
    const TParadoxFieldInfo &f = fFieldsInfo[size_t(FldNo)];
    const unsigned char *p = fieldBytes(FldNo);
    const int len = storedLength(f);
    switch (f.Typ) {
    case ftDate: {
        if (len < 4)
            break;
        const int32_t d = decode32(p);
        const qint64 day = allZero(p, 4) ? 0 : qint64(d) - DayOffset;
        return QLocale().toString(DayNumberToDate(day), dateFormat());
    }
    case ftShort:
        if (len < 2)
            break;
        return allZero(p, 2) ? QStringLiteral("NULL") : QString::number(decode16(p));
    case ftLong:
    case ftAutoInc:
        if (len < 4)
            break;
        return allZero(p, 4) ? QStringLiteral("NULL") : QString::number(decode32(p));
    case ftCurrency:
    case ftNumber:
        if (len < 8)
            break;
        return allZero(p, 8) ? QStringLiteral("0") : numberText(decodeDouble(p));
    case ftLogical:
        if (len < 1)
            break;
        if (p[0] == 0)
            return QStringLiteral("NULL");
        return p[0] == 0x80 ? QStringLiteral("False") : QStringLiteral("True");
    case ftTime:
        if (len < 4)
            break;
        if (allZero(p, 4))
            return QStringLiteral("NULL");
        return QLocale().toString(QTime::fromMSecsSinceStartOfDay(decode32(p)), timeFormat());
    case ftTimeStamp:
        return QStringLiteral("<TimeStamp>");
    default:
        break;
    }
    return QString();
}

QByteArray TParadox::Field(int FldNo)
{
    checkField(FldNo);
    const TParadoxFieldInfo &f = fFieldsInfo[size_t(FldNo)];
    const unsigned char *p = fieldBytes(FldNo);
    const int len = storedLength(f);
    switch (f.Typ) {
    case ftAlpha:
    case ftBCD:
    case ftBytes:
        return QByteArray(reinterpret_cast<const char *>(p), textLength(p, len));
    case ftMemo:
    case ftBlob:
    case ftFmtMemo:
    case ftOLE:
    case ftGraphic: {
        if (len < int(sizeof fBlobInfo))
            return QByteArray();
        const unsigned char *info = p + len - sizeof fBlobInfo;
        fBlobInfo.Offset = le32(info);
        fBlobInfo.Length = le32(info + 4);
        fBlobInfo.ModNum = le16(info + 8);
        const int leading = int(std::min<qint64>(len - int(sizeof fBlobInfo), fBlobInfo.Length));
        return QByteArray(reinterpret_cast<const char *>(p), textLength(p, leading));
    }
    case ftDate:
    case ftShort:
    case ftLong:
    case ftAutoInc:
    case ftCurrency:
    case ftNumber:
    case ftLogical:
    case ftTime:
    case ftTimeStamp:
        return valueText(FldNo).toLatin1();
    default:
        break;
    }
    fail(QStringLiteral("Unknown field %1 type: %2").arg(FldNo).arg(f.Typ));
}

QByteArray TParadox::Field(const QString &FldName) { return Field(FieldIndex(FldName)); }

QString TParadox::decode(const char *bytes, int len) const
{
    QString out(len, Qt::Uninitialized);
    QChar *d = out.data();
    for (int i = 0; i < len; ++i)
        d[i] = QChar(fCodePage[static_cast<unsigned char>(bytes[i])]);
    return out;
}

QString TParadox::FieldAsString(int FldNo)
{
    checkField(FldNo);
    const int typ = fFieldsInfo[size_t(FldNo)].Typ;
    const QByteArray raw = Field(FldNo); // raises for an unknown type
    // Texts are in the table's code page; the texts of numbers, dates and logicals are ours.
    if (typ == ftAlpha || typ == ftBCD || typ == ftBytes || (typ >= ftMemo && typ <= ftGraphic))
        return decode(raw.constData(), int(raw.size()));
    return QString::fromLatin1(raw);
}

QString TParadox::FieldAsString(const QString &FldName) { return FieldAsString(FieldIndex(FldName)); }

QString TParadox::FieldAsQuotedString(const QString &FldName)
{
    QString s = FieldAsString(FldName);
    s.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QLatin1Char('\'') + s + QLatin1Char('\'');
}

bool TParadox::FieldIsNull(int FldNo) { return Field(FldNo) == "NULL"; }

bool TParadox::FieldIsNull(const QString &FldName) { return FieldIsNull(FieldIndex(FldName)); }

double TParadox::FieldAsNumber(int FldNo, bool *Empty)
{
    checkField(FldNo);
    const TParadoxFieldInfo &f = fFieldsInfo[size_t(FldNo)];
    const unsigned char *p = fieldBytes(FldNo);
    const int len = storedLength(f);
    const bool numeric = (f.Typ >= ftDate && f.Typ <= ftLogical) || (f.Typ >= ftTime && f.Typ <= ftAutoInc);
    if (numeric) {
        const bool empty = allZero(p, len);
        if (Empty)
            *Empty = empty;
        if (empty)
            return 0;
        switch (len) {
        case 1:
            return p[0] ^ 0x80;
        case 2:
            return decode16(p);
        case 4:
            return f.Typ == ftDate ? double(qint64(decode32(p)) - DayOffset) : double(decode32(p));
        case 8:
            return decodeDouble(p);
        default:
            return 0;
        }
    }
    const QByteArray text = Field(FldNo).trimmed();
    if (Empty)
        *Empty = text.isEmpty();
    bool ok = false;
    const double v = text.toDouble(&ok);
    return ok ? v : 0;
}

qint64 TParadox::FieldAsInteger(int FldNo)
{
    if (fEOF || !fActive || FldNo < 0 || FldNo >= int(fFieldsInfo.size()))
        return 0;
    const TParadoxFieldInfo &f = fFieldsInfo[size_t(FldNo)];
    const bool numeric = (f.Typ >= ftDate && f.Typ <= ftLogical) || (f.Typ >= ftTime && f.Typ <= ftAutoInc);
    if (numeric) {
        const int len = storedLength(f);
        if (len == 1 || len == 2 || len == 4)
            return qint64(FieldAsNumber(FldNo));
        return roundToInteger(FieldAsNumber(FldNo));
    }
    bool ok = false;
    const qint64 v = Field(FldNo).trimmed().toLongLong(&ok);
    return ok ? v : 0;
}

qint64 TParadox::FieldAsInteger(const QString &FldName) { return FieldAsInteger(FieldIndex(FldName)); }

double TParadox::FieldAsFloat(const QString &FldName)
{
    const QString text = FieldAsString(FldName);
    bool ok = false;
    QLocale locale;
    const double v = locale.toDouble(text, &ok);
    if (!ok)
        throw std::invalid_argument(QStringLiteral("'%1' is not a valid floating point value").arg(text).toStdString());
    return v;
}

QDateTime TParadox::FieldAsDateTime(int FldNo)
{
    const QString text = FieldAsString(FldNo);
    QLocale locale;
    const QDate date = locale.toDate(text, dateFormat());
    if (date.isValid())
        return QDateTime(date, QTime(0, 0));
    const QTime time = locale.toTime(text, timeFormat());
    if (time.isValid())
        return QDateTime(DayNumberToDate(0), time);
    throw std::invalid_argument(QStringLiteral("'%1' is not a valid date and time").arg(text).toStdString());
}

QDateTime TParadox::FieldAsDateTime(const QString &FldName) { return FieldAsDateTime(FieldIndex(FldName)); }

// ---- Searching

bool TParadox::Locate(const std::vector<int> &FldNo, const std::vector<QByteArray> &Val)
{
    if (!fActive || FldNo.size() != Val.size())
        return false;
    while (!fEOF) {
        bool all = true;
        for (size_t i = 0; i < FldNo.size() && all; ++i)
            all = Field(FldNo[i]) == Val[i];
        if (all)
            return true;
        if (!Next())
            break;
    }
    return false;
}

bool TParadox::openIndex()
{
    if (fIndexFile.isOpen())
        return true;
    const QString name = PrimaryIndexFileOf(fTableName);
    const auto unable = [this](const QString &file, const QString &why) {
        fail(QStringLiteral("%1: Unable to open primary index %2 - %3").arg(ClassName, file, why));
    };
    if (name.isEmpty())
        unable(fTableName, QStringLiteral("no index file beside the table"));
    fIndexFile.setFileName(name);
    if (!fIndexFile.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        unable(name, fIndexFile.errorString());
    if (fIndexFile.read(reinterpret_cast<char *>(&fIndexHeader), sizeof fIndexHeader) != qint64(sizeof fIndexHeader)) {
        fIndexFile.close();
        unable(name, QStringLiteral("the file ends within its header"));
    }
    fIndxSize = fIndexHeader.Blk * 1024;
    if (fIndexHeader.Blk > 7) {
        fIndexFile.close();
        fail(QStringLiteral("Read block buffer to small:%1").arg(fIndxSize));
    }
    fIndex.assign(size_t(fIndxSize), 0);
    fIndexPos = 0;
    return true;
}

bool TParadox::loadIndexBlock(int n)
{
    if (n <= 0 || n > fIndexHeader.Total)
        return false;
    if (n == fIndexPos)
        return true;
    fIndexPos = 0;
    fIndexBytes = 0;
    if (!fIndexFile.seek(qint64(n - 1) * fIndxSize + fIndexHeader.HdrLen))
        return false;
    const qint64 got = fIndexFile.read(reinterpret_cast<char *>(fIndex.data()), fIndxSize);
    if (got < qint64(sizeof fIndexBlockHeader))
        return false;
    fIndexBytes = int(got);
    std::memcpy(&fIndexBlockHeader, fIndex.data(), sizeof fIndexBlockHeader);
    fIndexPos = n;
    return true;
}

bool TParadox::FindKey(const std::vector<QByteArray> &Val)
{
    if (!fActive || Val.empty() || int(Val.size()) > fHeader.PrimKeyFields || Val.size() > fFieldsInfo.size())
        return false;
    openIndex();

    QByteArray key;
    for (size_t i = 0; i < Val.size(); ++i) {
        const int len = storedLength(fFieldsInfo[i]);
        key += Val[i].left(len).leftJustified(len, '\0', true);
    }
    const int keyLen = int(key.size());
    const auto *k = reinterpret_cast<const unsigned char *>(key.constData());
    const int entryLen = fIndexHeader.RcdLen;
    if (entryLen < keyLen + 6)
        return false;

    // The root block and the number of levels, where the index files keep them (offsets 30
    // and 32 of the index header).
    int block = le16(fIndexHeader.Fill1 + 12);
    const int levels = fIndexHeader.Fill1[14];
    if (levels <= 0)
        return false;
    for (int level = 0; level < levels; ++level) {
        if (!loadIndexBlock(block) || fIndexBlockHeader.Last < 0)
            return false;
        const int header = int(sizeof fIndexBlockHeader);
        int count = fIndexBlockHeader.Last / entryLen + 1;
        count = std::min(count, (fIndexBytes - header) / entryLen);
        if (count <= 0)
            return false;
        const auto entry = [&](int i) { return fIndex.data() + header + i * entryLen; };
        if (std::memcmp(k, entry(0), size_t(keyLen)) < 0)
            return false; // below the first entry
        int lo = 0, hi = count - 1; // the last entry whose key is not greater than the search key
        while (lo < hi) {
            const int mid = (lo + hi + 1) / 2;
            if (std::memcmp(entry(mid), k, size_t(keyLen)) <= 0)
                lo = mid;
            else
                hi = mid - 1;
        }
        block = uint16_t(decode16(entry(lo) + entryLen - 6));
    }

    // The data block found; the walk goes on from it.
    const int savedPos = fCurrentPos, savedRecord = fRecodIndex;
    const bool savedEOF = fEOF;
    if (loadBlock(block) && fBlockHeader.Last >= 0) {
        for (int at = int(sizeof fBlockHeader); at <= fBlockHeader.Last + int(sizeof fBlockHeader) && recordFits(at);
             at += fHeader.RcdLen) {
            const int cmp = std::memcmp(fBlockBuf.data() + at, k, size_t(keyLen));
            if (cmp == 0) {
                fRecodIndex = at;
                fEOF = false;
                fVisited.assign(size_t(fHeader.Total) + 1, false);
                fVisited[size_t(block)] = true;
                return true;
            }
            if (cmp > 0)
                break;
        }
    }
    // Not found: the record that was current stays current.
    if (savedPos != fCurrentPos && savedPos > 0)
        loadBlock(savedPos);
    fRecodIndex = savedRecord;
    fEOF = savedEOF || fCurrentPos != savedPos;
    return false;
}

// ---- Descriptions

QString TParadox::FieldInfo() const
{
    QStringList parts;
    for (size_t i = 0; i < fFieldsInfo.size(); ++i) {
        const TParadoxFieldInfo &f = fFieldsInfo[i];
        QString type;
        switch (f.Typ) {
        case ftAlpha: type = QStringLiteral("string[%1]").arg(f.Len); break;
        case ftDate: type = QStringLiteral("date"); break;
        case ftShort: type = QStringLiteral("short"); break;
        case ftLong: type = QStringLiteral("integer"); break;
        case ftCurrency: type = QStringLiteral("currency"); break;
        case ftNumber: type = QStringLiteral("number"); break;
        case ftLogical: type = QStringLiteral("logical"); break;
        case ftMemo:
        case ftBlob:
        case ftFmtMemo:
        case ftOLE:
        case ftGraphic: type = QStringLiteral("blob[%1]").arg(f.Len); break;
        case ftTime: type = QStringLiteral("time"); break;
        case ftTimeStamp: type = QStringLiteral("timestamp"); break;
        case ftAutoInc: type = QStringLiteral("integer autoinc"); break;
        case ftBCD: type = QStringLiteral("BCD"); break;
        case ftBytes: type = QStringLiteral("bytes[%1]").arg(f.Len); break;
        default: type = QStringLiteral("<Unknown Type>"); break;
        }
        parts << QStringLiteral("[%1]%2:%3").arg(i).arg(f.Name, type);
    }
    return parts.join(QLatin1Char('|'));
}

QString TParadox::TableInfo() const
{
    // Joined piece by piece: a table name may hold anything, also "%1".
    return QStringLiteral("Paradox Table: ") + fTableName + QLatin1Char('|') + fParadoxVersion +
           QStringLiteral("|CodePage=") + QString::number(CodePage()) + QStringLiteral("|BlockSize=") +
           QString::number(fBlockSize) + QStringLiteral("|NoFields=") + QString::number(fHeader.NumFields) +
           QStringLiteral("|NoPrimaryFields=") + QString::number(fHeader.PrimKeyFields) + QStringLiteral("|NoRecords=") +
           QString::number(fHeader.NumberRecords) + QStringLiteral("|FirstDataBlock:RecLen=") +
           QString::number(fHeader.RcdLen) + QStringLiteral(",Next=") + QString::number(fBlockHeader.Next) +
           QStringLiteral(",Prev=") + QString::number(fBlockHeader.Prev) + QStringLiteral(",Last=") +
           QString::number(fBlockHeader.Last) + QLatin1Char('|') + FieldInfo();
}
